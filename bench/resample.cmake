# The sample-rate converters against libsamplerate and, when installed, libsoxr.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(VENDRALL_SOXR IMPORTED_TARGET soxr)

vendrall_add_benchmark(resample_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/resample_bench.cpp
  DEPENDS dsp_resample PkgConfig::VENDRALL_SAMPLERATE)

if(TARGET resample_bench AND VENDRALL_SOXR_FOUND)
  target_link_libraries(resample_bench PRIVATE PkgConfig::VENDRALL_SOXR)
  target_compile_definitions(resample_bench PRIVATE VENDRALL_HAVE_SOXR=1)
endif()
