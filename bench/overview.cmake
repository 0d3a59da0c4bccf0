vendrall_add_benchmark(overview_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/overview_bench.cpp
  DEPENDS vendrall_mainview vendrall_controllers vendrall_juce)
