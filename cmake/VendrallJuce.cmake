# JUCE from Debian's juce-modules-source, compiled once into one static library that every
# target of the project links. The project's JUCE configuration lives here and nowhere else.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

# Debian's JUCE is built against the system codecs and image libraries.
pkg_check_modules(VENDRALL_JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
  flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib freetype2 alsa libcurl)

# A build of the same configuration can take the module library from another build folder
# (VENDRALL_JUCE_FROM, as the test command does for the sanitized and fuzz builds): the modules are
# compiled without the sanitizers in every build, so the same objects serve them all. The folder's
# build writes what the library's users need to know into vendrall_juce.cmake.
set(VENDRALL_JUCE_FROM "" CACHE PATH "Build folder whose JUCE module library this build links instead of compiling its own")
if(VENDRALL_JUCE_FROM)
  include("${VENDRALL_JUCE_FROM}/vendrall_juce.cmake")
  add_library(vendrall_juce STATIC IMPORTED GLOBAL)
  set_target_properties(vendrall_juce PROPERTIES
    IMPORTED_LOCATION "${VENDRALL_JUCE_PREBUILT_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${VENDRALL_JUCE_PREBUILT_INCLUDE_DIRECTORIES}"
    INTERFACE_COMPILE_DEFINITIONS "${VENDRALL_JUCE_PREBUILT_COMPILE_DEFINITIONS}")
  find_package(Threads REQUIRED)
  target_link_libraries(vendrall_juce INTERFACE
    PkgConfig::VENDRALL_JUCE_SYSTEM_LIBS juce::juce_recommended_config_flags Threads::Threads ${CMAKE_DL_LIBS})
  return()
endif()

add_library(vendrall_juce STATIC)

target_link_libraries(vendrall_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_dsp
    juce::juce_opengl
    juce::juce_cryptography
  PUBLIC
    PkgConfig::VENDRALL_JUCE_SYSTEM_LIBS
    juce::juce_recommended_config_flags
)

target_compile_definitions(vendrall_juce
  PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_AU=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
)

# JUCE's VST host includes the Steinberg VST2 header names; Debian's fst-dev provides free
# replacements under another path, reached through two forwarding headers of our own.
target_include_directories(vendrall_juce PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../third_party_shims")

# Users see the module headers and the module configuration, but compile none of the modules.
target_include_directories(vendrall_juce INTERFACE
  "$<TARGET_PROPERTY:vendrall_juce,INCLUDE_DIRECTORIES>")
target_compile_definitions(vendrall_juce INTERFACE
  "$<TARGET_PROPERTY:vendrall_juce,COMPILE_DEFINITIONS>")

find_package(Threads REQUIRED)
target_link_libraries(vendrall_juce PUBLIC Threads::Threads ${CMAKE_DL_LIBS})

# The modules are third-party code: keep their warnings out of our build output.
target_compile_options(vendrall_juce PRIVATE -w)

file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/vendrall_juce.cmake" CONTENT
"set(VENDRALL_JUCE_PREBUILT_LIBRARY \"$<TARGET_FILE:vendrall_juce>\")
set(VENDRALL_JUCE_PREBUILT_INCLUDE_DIRECTORIES \"$<TARGET_PROPERTY:vendrall_juce,INCLUDE_DIRECTORIES>\")
set(VENDRALL_JUCE_PREBUILT_COMPILE_DEFINITIONS \"$<TARGET_PROPERTY:vendrall_juce,COMPILE_DEFINITIONS>\")
")
