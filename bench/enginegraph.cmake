# One block of the engine's processor graph with every chain playing, beside the same processors
# called by hand in the graph's render order.
vendrall_add_benchmark(enginegraph_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/enginegraph_bench.cpp
  DEPENDS vendrall_engine_playback)
