# The song library's search over 10,000 items beside the same SELECT stepped through SQLite's C API.
vendrall_add_benchmark(library_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp
  DEPENDS vendrall_library)
