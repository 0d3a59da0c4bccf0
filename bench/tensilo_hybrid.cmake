# The application's stretch mode (the hybrid core) in the file player's 512-frame blocks beside
# Rubber Band R2 and R3 (real-time mode) and SoundTouch: real-time factor, worst block time and
# memory per instance; it also renders a few stretched and shifted examples to WAV files.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_HYBRID_RUBBERBAND IMPORTED_TARGET rubberband)
pkg_check_modules(VENDRALL_HYBRID_SOUNDTOUCH IMPORTED_TARGET soundtouch)

vendrall_add_benchmark(tensilo_hybrid_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tensilo_hybrid_bench.cpp
  DEPENDS dsp_tensilo)

if(TARGET tensilo_hybrid_bench AND VENDRALL_HYBRID_RUBBERBAND_FOUND)
  target_link_libraries(tensilo_hybrid_bench PRIVATE PkgConfig::VENDRALL_HYBRID_RUBBERBAND)
  target_compile_definitions(tensilo_hybrid_bench PRIVATE VENDRALL_HAVE_RUBBERBAND=1)
endif()
if(TARGET tensilo_hybrid_bench AND VENDRALL_HYBRID_SOUNDTOUCH_FOUND)
  target_link_libraries(tensilo_hybrid_bench PRIVATE PkgConfig::VENDRALL_HYBRID_SOUNDTOUCH)
  target_compile_definitions(tensilo_hybrid_bench PRIVATE VENDRALL_HAVE_SOUNDTOUCH=1)
endif()
# The byte-counting operator new pairs malloc with free.
if(TARGET tensilo_hybrid_bench AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tensilo_hybrid_bench PRIVATE -Wno-mismatched-new-delete)
endif()
