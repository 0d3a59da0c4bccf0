# Reading the largest project the program writes and the worst tree the reading door lets in, through
# the door and through the framework's reader alone.
vendrall_add_benchmark(readingdoor_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/readingdoor_bench.cpp
  DEPENDS vendrall_model
)
