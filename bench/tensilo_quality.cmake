# The stretch engine's tone fidelity as a table (not a timing): every mode at stretch 0.5 to 2 and
# pitch -12 to +12 semitones on sines and a harmonic tone, driven as the file player drives it,
# beside Rubber Band R3 (real-time) and SoundTouch on the same signals.
include(${CMAKE_CURRENT_LIST_DIR}/StretchPeers.cmake)

if(VENDRALL_BUILD_BENCHMARKS)
  add_executable(tensilo_quality_bench ${CMAKE_CURRENT_LIST_DIR}/tensilo_quality_bench.cpp)
  target_compile_options(tensilo_quality_bench PRIVATE ${VENDRALL_WARNINGS})
  target_link_libraries(tensilo_quality_bench PRIVATE dsp_tensilo)
  vendrall_link_stretch_peers(tensilo_quality_bench)
endif()
