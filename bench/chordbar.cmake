# Opens a window: run it on a display, e.g. cmake/run-on-own-display build/bench/chordbar_bench.
vendrall_add_benchmark(chordbar_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chordbar_bench.cpp
  DEPENDS vendrall_mainview vendrall_controllers vendrall_juce)
