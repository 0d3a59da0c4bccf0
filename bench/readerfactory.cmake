# The song's content hash (MD5 of the whole file) beside the md5sum tool on the same file.
vendrall_add_benchmark(readerfactory_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/readerfactory_bench.cpp
  DEPENDS vendrall_engine_files)
