vendrall_add_benchmark(vector_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vector_bench.cpp
  DEPENDS dsp_vector
)
