# Opens a window: run it on a display, e.g. cmake/run-on-own-display build/bench/waveformview_bench.
vendrall_add_benchmark(waveformview_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/waveformview_bench.cpp
  DEPENDS vendrall_waveformview vendrall_mainview vendrall_controllers vendrall_juce)
