vendrall_add_benchmark(plugins_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins_bench.cpp
  DEPENDS plugins vendrall_juce
)
