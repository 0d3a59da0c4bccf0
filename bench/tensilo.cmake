# The stretch engine's phase vocoders: cost of one stereo frame at N = 4096, and stretching ten
# seconds of stereo 44.1 kHz audio at 0.75 and 1.25 beside Rubber Band (R2 and R3, real-time
# mode) when librubberband-dev is installed.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_RUBBERBAND IMPORTED_TARGET rubberband)

vendrall_add_benchmark(tensilo_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tensilo_bench.cpp
  DEPENDS dsp_tensilo)

if(TARGET tensilo_bench AND VENDRALL_RUBBERBAND_FOUND)
  target_link_libraries(tensilo_bench PRIVATE PkgConfig::VENDRALL_RUBBERBAND)
  target_compile_definitions(tensilo_bench PRIVATE VENDRALL_HAVE_RUBBERBAND=1)
endif()
