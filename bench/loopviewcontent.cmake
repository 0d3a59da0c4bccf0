# Opens a window: run it on a display, e.g. cmake/run-on-own-display build/bench/loopviewcontent_bench.
vendrall_add_benchmark(loopviewcontent_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loopviewcontent_bench.cpp
  DEPENDS vendrall_mainview vendrall_controllers vendrall_juce)
