# The stretch engine: per-frame cost of its phase vocoders, ten seconds of stereo through each
# vocoder, and the whole engine driven in 512-frame blocks as the file player drives it, beside
# Rubber Band (R2 and R3, real-time mode) and SoundTouch when their Debian packages are installed.
include(${CMAKE_CURRENT_LIST_DIR}/StretchPeers.cmake)

vendrall_add_benchmark(tensilo_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tensilo_bench.cpp
  DEPENDS dsp_tensilo)
vendrall_link_stretch_peers(tensilo_bench)
