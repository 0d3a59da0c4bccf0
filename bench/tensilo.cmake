# The stretch engine: per-frame cost of its phase vocoders, ten seconds of stereo through each
# vocoder, and the whole engine driven in 512-frame blocks as the file player drives it, beside
# Rubber Band (R2 and R3, real-time mode) and SoundTouch when their Debian packages are installed.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_RUBBERBAND IMPORTED_TARGET rubberband)
pkg_check_modules(VENDRALL_SOUNDTOUCH IMPORTED_TARGET soundtouch)

vendrall_add_benchmark(tensilo_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tensilo_bench.cpp
  DEPENDS dsp_tensilo)

if(TARGET tensilo_bench AND VENDRALL_RUBBERBAND_FOUND)
  target_link_libraries(tensilo_bench PRIVATE PkgConfig::VENDRALL_RUBBERBAND)
  target_compile_definitions(tensilo_bench PRIVATE VENDRALL_HAVE_RUBBERBAND=1)
endif()
if(TARGET tensilo_bench AND VENDRALL_SOUNDTOUCH_FOUND)
  target_link_libraries(tensilo_bench PRIVATE PkgConfig::VENDRALL_SOUNDTOUCH)
  target_compile_definitions(tensilo_bench PRIVATE VENDRALL_HAVE_SOUNDTOUCH=1)
endif()
