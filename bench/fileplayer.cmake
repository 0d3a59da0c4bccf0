# The file player (transport, bounds and the stretch engine in pieces) playing a generated song,
# beside the stretch engine driven directly on the same samples and Rubber Band R3 (real-time)
# fed through the same transport.
include(${CMAKE_CURRENT_LIST_DIR}/StretchPeers.cmake)

vendrall_add_benchmark(fileplayer_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fileplayer_bench.cpp
  DEPENDS vendrall_processors)
vendrall_link_stretch_peers(fileplayer_bench)
