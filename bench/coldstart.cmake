# A cold start of the built program to a usable window, watched through Xlib and clicked through XTEST.
vendrall_add_benchmark(coldstart_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/coldstart_bench.cpp
  DEPENDS vendrall_views vendrall_library X11 Xtst)
if(TARGET coldstart_bench)
  add_dependencies(coldstart_bench Vendrall)
  target_compile_definitions(coldstart_bench PRIVATE VENDRALL_EXECUTABLE="$<TARGET_FILE:Vendrall>")
endif()
