vendrall_add_benchmark(coloredwaveform_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/coloredwaveform_bench.cpp
  DEPENDS dsp_coloredwaveform vendrall_juce)
