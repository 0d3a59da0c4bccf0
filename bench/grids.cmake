vendrall_add_benchmark(grids_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grids_bench.cpp
  DEPENDS vendrall_model
)
