# Opens a window: run it on a display, e.g. cmake/run-on-own-display build/bench/mainlayout_bench.
vendrall_add_benchmark(mainlayout_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainlayout_bench.cpp
  DEPENDS vendrall_mainview vendrall_controllers ui_testing vendrall_juce)
