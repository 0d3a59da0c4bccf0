# The bar and section engine on a generated 10-minute song, timed and with its peak memory, beside
# qm-dsp's downbeat finder and cluster-melt segmenter on the same audio.
find_library(VENDRALL_STAVIX_QMDSP_LIBRARY qm-dsp)
find_path(VENDRALL_STAVIX_QMDSP_INCLUDE dsp/segmentation/ClusterMeltSegmenter.h PATH_SUFFIXES qm-dsp)

vendrall_add_benchmark(stavix_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stavix_bench.cpp
  DEPENDS dsp_stavix)

if(TARGET stavix_bench AND VENDRALL_STAVIX_QMDSP_LIBRARY AND VENDRALL_STAVIX_QMDSP_INCLUDE)
  target_include_directories(stavix_bench SYSTEM PRIVATE ${VENDRALL_STAVIX_QMDSP_INCLUDE})
  target_link_libraries(stavix_bench PRIVATE ${VENDRALL_STAVIX_QMDSP_LIBRARY})
  target_compile_definitions(stavix_bench PRIVATE VENDRALL_HAVE_QMDSP=1)
endif()
