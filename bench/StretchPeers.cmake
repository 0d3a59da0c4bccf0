# The stretch benchmarks' optional peers, Rubber Band and SoundTouch: each one whose Debian
# package is installed is linked and announced to the code (VENDRALL_HAVE_RUBBERBAND /
# VENDRALL_HAVE_SOUNDTOUCH); a missing one only drops its runs. Included by every stretch
# benchmark's file (and by the bench folder's glob), looked up once.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_RUBBERBAND IMPORTED_TARGET rubberband)
pkg_check_modules(VENDRALL_SOUNDTOUCH IMPORTED_TARGET soundtouch)

function(vendrall_link_stretch_peers target)
  if(NOT TARGET ${target})
    return()
  endif()
  if(VENDRALL_RUBBERBAND_FOUND)
    target_link_libraries(${target} PRIVATE PkgConfig::VENDRALL_RUBBERBAND)
    target_compile_definitions(${target} PRIVATE VENDRALL_HAVE_RUBBERBAND=1)
  endif()
  if(VENDRALL_SOUNDTOUCH_FOUND)
    target_link_libraries(${target} PRIVATE PkgConfig::VENDRALL_SOUNDTOUCH)
    target_compile_definitions(${target} PRIVATE VENDRALL_HAVE_SOUNDTOUCH=1)
  endif()
endfunction()
