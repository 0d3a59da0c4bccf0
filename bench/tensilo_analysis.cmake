# The stretch engine's analysis: pitch tracking per second of audio beside aubio's yin pitch
# detector (when libaubio is installed), and the pitch-mark analysis and band split per block.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_AUBIO IMPORTED_TARGET aubio)

vendrall_add_benchmark(tensilo_analysis_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tensilo_analysis_bench.cpp
  DEPENDS dsp_tensilo)

if(TARGET tensilo_analysis_bench AND VENDRALL_AUBIO_FOUND)
  target_link_libraries(tensilo_analysis_bench PRIVATE PkgConfig::VENDRALL_AUBIO)
  target_compile_definitions(tensilo_analysis_bench PRIVATE VENDRALL_HAVE_AUBIO=1)
endif()
