# The chord recogniser: the sequence decoder on a ten-minute chromagram (time and memory), and
# the whole engine on generated songs (chord accuracy), beside qm-dsp's chromagram on the same
# songs where it is installed.
find_library(VENDRALL_HARVIK_QMDSP_LIBRARY qm-dsp)
find_path(VENDRALL_HARVIK_QMDSP_INCLUDE dsp/chromagram/Chromagram.h PATH_SUFFIXES qm-dsp)

vendrall_add_benchmark(harvik_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/harvik_bench.cpp
  DEPENDS dsp_harvik)

if(TARGET harvik_bench AND VENDRALL_HARVIK_QMDSP_LIBRARY AND VENDRALL_HARVIK_QMDSP_INCLUDE)
  target_include_directories(harvik_bench SYSTEM PRIVATE ${VENDRALL_HARVIK_QMDSP_INCLUDE})
  target_link_libraries(harvik_bench PRIVATE ${VENDRALL_HARVIK_QMDSP_LIBRARY})
  target_compile_definitions(harvik_bench PRIVATE VENDRALL_HAVE_QMDSP=1)
endif()
