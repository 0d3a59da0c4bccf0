# The beat tracker on generated songs: onset detection and tempo tracking beside aubio's onset
# and tempo detectors and qm-dsp's tempo tracker, each timed and scored against the songs' beats.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_BATUVEL_AUBIO IMPORTED_TARGET aubio)
find_library(VENDRALL_QMDSP_LIBRARY qm-dsp)
find_path(VENDRALL_QMDSP_INCLUDE dsp/tempotracking/TempoTrackV2.h PATH_SUFFIXES qm-dsp)

vendrall_add_benchmark(batuvel_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/batuvel_bench.cpp
  DEPENDS dsp_batuvel)

if(TARGET batuvel_bench AND VENDRALL_BATUVEL_AUBIO_FOUND)
  target_link_libraries(batuvel_bench PRIVATE PkgConfig::VENDRALL_BATUVEL_AUBIO)
  target_compile_definitions(batuvel_bench PRIVATE VENDRALL_HAVE_AUBIO=1)
endif()
if(TARGET batuvel_bench AND VENDRALL_QMDSP_LIBRARY AND VENDRALL_QMDSP_INCLUDE)
  target_include_directories(batuvel_bench SYSTEM PRIVATE ${VENDRALL_QMDSP_INCLUDE})
  target_link_libraries(batuvel_bench PRIVATE ${VENDRALL_QMDSP_LIBRARY})
  target_compile_definitions(batuvel_bench PRIVATE VENDRALL_HAVE_QMDSP=1)
endif()
