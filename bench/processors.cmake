vendrall_add_benchmark(processors_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/processors_bench.cpp
  DEPENDS vendrall_processors)
