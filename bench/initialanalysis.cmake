# The initial song analysis (nine processors in one parallel pass) beside the same processors one
# after another on one thread, and qm-dsp's tempo, bar/beat and key trackers on the same song.
find_library(VENDRALL_INITIAL_QMDSP_LIBRARY qm-dsp)
find_path(VENDRALL_INITIAL_QMDSP_INCLUDE dsp/keydetection/GetKeyMode.h PATH_SUFFIXES qm-dsp)

vendrall_add_benchmark(initialanalysis_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/initialanalysis_bench.cpp
  DEPENDS vendrall_processors)

if(TARGET initialanalysis_bench AND VENDRALL_INITIAL_QMDSP_LIBRARY AND VENDRALL_INITIAL_QMDSP_INCLUDE)
  target_include_directories(initialanalysis_bench SYSTEM PRIVATE ${VENDRALL_INITIAL_QMDSP_INCLUDE})
  target_link_libraries(initialanalysis_bench PRIVATE ${VENDRALL_INITIAL_QMDSP_LIBRARY})
  target_compile_definitions(initialanalysis_bench PRIVATE VENDRALL_HAVE_QMDSP=1)
endif()
