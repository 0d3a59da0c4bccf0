# MIDI sequence rendering: ordinary 512-sample blocks while playing, and the catch-up block after a seek.
vendrall_add_benchmark(sequencerenderer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sequencerenderer_bench.cpp
  DEPENDS vendrall_processors)
