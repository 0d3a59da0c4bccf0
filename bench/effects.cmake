vendrall_add_benchmark(effects_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects_bench.cpp
  DEPENDS dsp_effects vendrall_juce)
