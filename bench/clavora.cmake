# The key detector against qm-dsp's key detector (GetKeyMode) on the same generated songs.
find_library(VENDRALL_QMDSP_LIBRARY qm-dsp)
find_path(VENDRALL_QMDSP_INCLUDE dsp/keydetection/GetKeyMode.h PATH_SUFFIXES qm-dsp)

vendrall_add_benchmark(clavora_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clavora_bench.cpp
  DEPENDS dsp_clavora)

if(TARGET clavora_bench AND VENDRALL_QMDSP_LIBRARY AND VENDRALL_QMDSP_INCLUDE)
  target_include_directories(clavora_bench SYSTEM PRIVATE ${VENDRALL_QMDSP_INCLUDE})
  target_link_libraries(clavora_bench PRIVATE ${VENDRALL_QMDSP_LIBRARY})
  target_compile_definitions(clavora_bench PRIVATE VENDRALL_HAVE_QMDSP=1)
endif()
