vendrall_add_benchmark(helpoverlays_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpoverlays_bench.cpp
  DEPENDS vendrall_helpoverlays_feature vendrall_controllers vendrall_juce)
