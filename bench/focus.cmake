# The focus processor on 512-sample stereo blocks at 44.1 kHz beside the stereo separation driven
# directly through the push wrapper.
vendrall_add_benchmark(focus_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/focus_bench.cpp
  DEPENDS vendrall_processors)
