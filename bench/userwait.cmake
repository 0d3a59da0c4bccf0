# The user's wait in the built program: a two-minute song handed over until it is analysed and stored.
vendrall_add_benchmark(userwait_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/userwait_bench.cpp
  DEPENDS vendrall_application vendrall_processors)
if(TARGET userwait_bench)
  add_dependencies(userwait_bench Vendrall)
  target_compile_definitions(userwait_bench PRIVATE VENDRALL_EXECUTABLE="$<TARGET_FILE:Vendrall>")
endif()
