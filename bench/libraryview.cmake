# The library view's covers: 500 JPEG covers decoded through list entries on the application's pool,
# beside one thread decoding the same covers in a loop.
vendrall_add_benchmark(libraryview_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/libraryview_bench.cpp
  DEPENDS vendrall_libraryview vendrall_juce)
