vendrall_add_benchmark(layout_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/layout_bench.cpp
  DEPENDS layout
)
