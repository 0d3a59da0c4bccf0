# The four song-analysis processors in one lock-step pass of the parallel block processor, beside
# each processor alone over the same blocks.
vendrall_add_benchmark(analysis_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/analysis_bench.cpp
  DEPENDS vendrall_processors)
