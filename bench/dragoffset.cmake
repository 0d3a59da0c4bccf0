vendrall_add_benchmark(dragoffset_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dragoffset_bench.cpp
  DEPENDS ui_components vendrall_juce)
