vendrall_add_benchmark(mainview_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainview_bench.cpp
  DEPENDS vendrall_mainview vendrall_controllers vendrall_juce)
