# The user's wait in the built program: a three-minute song handed over until the analysed view shows, and
# the play key until the first sound; and the program at rest with a song open, its wake-ups and CPU time.
# Opens the program's window: run it on a display of its own.
vendrall_add_benchmark(userwait_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/userwait_bench.cpp
  DEPENDS vendrall_application vendrall_processors vendrall_views vendrall_library ui_testing X11 Xtst)
if(TARGET userwait_bench)
  add_dependencies(userwait_bench Vendrall ui_testing_display_heartbeat)
  target_compile_definitions(userwait_bench PRIVATE VENDRALL_EXECUTABLE="$<TARGET_FILE:Vendrall>"
    VENDRALL_STARTUP_SCREENSHOTS="${CMAKE_CURRENT_BINARY_DIR}/screenshots/userwait"
    VENDRALL_DISPLAY_HEARTBEAT="$<TARGET_FILE:ui_testing_display_heartbeat>")
endif()
