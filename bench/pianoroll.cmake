# The piano roll's spectrogram: a direct paint of 20 s and a dragged frame from the whole-song picture,
# each beside cairo doing the same drawing, and the picture's rebuild for a 10-minute song.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_PIANOROLL_CAIRO REQUIRED IMPORTED_TARGET cairo)

vendrall_add_benchmark(pianoroll_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pianoroll_bench.cpp
  DEPENDS vendrall_pianorollview vendrall_processors vendrall_juce PkgConfig::VENDRALL_PIANOROLL_CAIRO)
