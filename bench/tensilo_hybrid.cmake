# The application's stretch mode (the hybrid core) in the file player's 512-frame blocks beside
# Rubber Band R2 and R3 (real-time mode) and SoundTouch: real-time factor, worst block time and
# memory per instance; it also renders a few stretched and shifted examples to WAV files.
include(${CMAKE_CURRENT_LIST_DIR}/StretchPeers.cmake)

vendrall_add_benchmark(tensilo_hybrid_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tensilo_hybrid_bench.cpp
  DEPENDS dsp_tensilo)
vendrall_link_stretch_peers(tensilo_hybrid_bench)

# The byte-counting operator new pairs malloc with free.
if(TARGET tensilo_hybrid_bench AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tensilo_hybrid_bench PRIVATE -Wno-mismatched-new-delete)
endif()
