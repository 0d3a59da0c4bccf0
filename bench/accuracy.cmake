# Accuracy of the initial song analysis on generated songs with known beats, bars, tempo, key,
# tuning, chords and sections, beside qm-dsp's bar/beat tracker and key detector and aubio's beat
# tracker on the same songs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_ACCURACY_AUBIO IMPORTED_TARGET aubio)
find_library(VENDRALL_ACCURACY_QMDSP_LIBRARY qm-dsp)
find_path(VENDRALL_ACCURACY_QMDSP_INCLUDE dsp/tempotracking/DownBeat.h PATH_SUFFIXES qm-dsp)

vendrall_add_benchmark(accuracy_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/accuracy_bench.cpp
  DEPENDS vendrall_processors)

if(TARGET accuracy_bench)
  # The recordings of real music, from Debian's packages, that the benchmark reads where installed.
  target_compile_definitions(accuracy_bench PRIVATE
    VENDRALL_REAL_MUSIC_LIST="${CMAKE_CURRENT_LIST_DIR}/real-music.tsv")
endif()
if(TARGET accuracy_bench AND VENDRALL_ACCURACY_AUBIO_FOUND)
  target_link_libraries(accuracy_bench PRIVATE PkgConfig::VENDRALL_ACCURACY_AUBIO)
  target_compile_definitions(accuracy_bench PRIVATE VENDRALL_HAVE_AUBIO=1)
endif()
if(TARGET accuracy_bench AND VENDRALL_ACCURACY_QMDSP_LIBRARY AND VENDRALL_ACCURACY_QMDSP_INCLUDE)
  target_include_directories(accuracy_bench SYSTEM PRIVATE ${VENDRALL_ACCURACY_QMDSP_INCLUDE})
  target_link_libraries(accuracy_bench PRIVATE ${VENDRALL_ACCURACY_QMDSP_LIBRARY})
  target_compile_definitions(accuracy_bench PRIVATE VENDRALL_HAVE_QMDSP=1)
endif()
