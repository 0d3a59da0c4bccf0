vendrall_add_benchmark(pluginscan_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pluginscan_bench.cpp
  DEPENDS plugins vendrall_juce)
