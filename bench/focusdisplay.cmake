vendrall_add_benchmark(focusdisplay_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/focusdisplay_bench.cpp
  DEPENDS vendrall_focusview vendrall_juce)
