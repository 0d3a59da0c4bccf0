# Unity builds for a build from scratch (the test command on CI). Off by default: a developer's
# build lives on the shared compiler cache and recompiles single files, where a unity build would
# recompile a whole batch for each change.
#
# Every translation unit that uses JUCE parses several megabytes of its headers first, and under
# the sanitizers instruments again every inline function it uses; compiling the sources of a
# target together does both once per batch. The signal-processing libraries parse less, but their
# many small sources and tests still paid the compiler's start and the standard headers each.

option(VENDRALL_UNITY_BUILD "Compile the sources of each library and program in batches" OFF)

# The many test programs each link the JUCE module library and the project's libraries; GNU ld took
# about four times the processor time of lld for each (Debian's lld, which dev.sh installs).
option(VENDRALL_USE_LLD "Link with lld when it is installed" ON)
find_program(VENDRALL_LLD ld.lld)
if(VENDRALL_USE_LLD AND VENDRALL_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Every source of a target goes to batch 0: a source whose file-local names (anonymous namespaces,
# statics) clash with another's gets names of its own, or the two share one definition in a header,
# since each further batch costs about 3 s (precompiled header, the framework's instantiations). Only
# where that cannot be helped does a source go to a later batch here, path=batch. A new clash shows as
# a redefinition error in the unity build only (the test command then builds again file by file);
# `.ci/unity-batches <unity build folder>` suggests batches.
set(VENDRALL_UNITY_BATCHES
)

# vendrall_register_target(<name> <library|test>): marks a library or test program of the project
# (vendrall_add_library, vendrall_add_test) for the precompiled headers; the unity build finds every
# target of the project anyway.
function(vendrall_register_target name)
  if(ARGC GREATER 1)
    set_property(TARGET ${name} PROPERTY VENDRALL_TARGET_KIND ${ARGV1})
  endif()
endfunction()

# Precompiled headers for a build from scratch (the test command on CI, with GCC). In the unity build
# most batches still spent about two thirds of their compile time parsing JUCE's headers (several
# megabytes, about 11 s a batch), and most targets have several batches. One header of JUCE's modules
# and the test framework is compiled once per build and read by every batch of every library and test
# program that uses JUCE: GCC reads it in a fraction of that time. Off by default: the shared compiler
# cache does not serve compiles that read a precompiled header, and a developer's build should find a
# missing include. GCC uses a precompiled header only if the compile's options match those it was
# made with, and otherwise parses the headers as usual (with a warning, -Winvalid-pch): position
# independent code differs between libraries (-fPIC) and programs (-fPIE), so there are two, each
# made by a target of its own with the options of its users. clang rejects a mismatch instead, so
# its builds (the fuzz targets) compile without.
option(VENDRALL_PRECOMPILED_HEADERS "Precompile JUCE's and the test framework's headers once for all targets that use them (GCC)" OFF)

set(VENDRALL_PRECOMPILED_JUCE_HEADERS
  <juce_core/juce_core.h>
  <juce_events/juce_events.h>
  <juce_data_structures/juce_data_structures.h>
  <juce_graphics/juce_graphics.h>
  <juce_gui_basics/juce_gui_basics.h>
  <juce_audio_basics/juce_audio_basics.h>
  <juce_audio_formats/juce_audio_formats.h>
  <juce_audio_devices/juce_audio_devices.h>
  <juce_audio_processors/juce_audio_processors.h>)
set(VENDRALL_PRECOMPILED_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# Whether <target> links <library>, directly or through the libraries it links.
function(vendrall_links target library out)
  set(pending ${target})
  set(seen)
  set(found OFF)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL library)
      set(found ON)
      break()
    endif()
    get_target_property(imported ${current} IMPORTED)
    set(links)
    if(NOT imported)
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      # $<LINK_ONLY:x> and other generator expressions around a target name
      string(REGEX REPLACE "^\\$<[A-Z_]+:([^>]+)>$" "\\1" link "${link}")
      list(APPEND pending ${link})
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Gives every library and test program of the project that uses the application's JUCE module
# library the precompiled headers; called once all targets exist.
function(vendrall_apply_precompiled_headers)
  if(NOT VENDRALL_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  # The makers: a library with the libraries' options and a set of objects with the test programs'.
  # CMake makes a precompiled header only for a target with a source.
  set(empty "${PROJECT_BINARY_DIR}/vendrall_pch_empty.cpp")
  file(WRITE "${empty}" "// The precompiled headers' makers compile nothing of their own.\n")
  add_library(vendrall_pch_library OBJECT "${empty}")
  target_link_libraries(vendrall_pch_library PRIVATE vendrall_juce)
  target_precompile_headers(vendrall_pch_library PRIVATE ${VENDRALL_PRECOMPILED_JUCE_HEADERS})
  add_library(vendrall_pch_test OBJECT "${empty}")
  set_target_properties(vendrall_pch_test PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(vendrall_pch_test PRIVATE -fPIE ${VENDRALL_TEST_COMPILE_OPTIONS})
  target_link_libraries(vendrall_pch_test PRIVATE vendrall_juce GTest::gtest GTest::gmock)
  target_precompile_headers(vendrall_pch_test PRIVATE
    ${VENDRALL_PRECOMPILED_JUCE_HEADERS} ${VENDRALL_PRECOMPILED_TEST_HEADERS})

  vendrall_collect_targets("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(kind ${target} VENDRALL_TARGET_KIND)
    if(NOT kind)
      continue()
    endif()
    # The signal-processing libraries use JUCE's core at most: reading the header costs such a batch
    # several seconds more than it parses. The test plug-ins' module library is configured otherwise.
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${source_dir}")
    vendrall_links(${target} vendrall_juce uses_juce)
    vendrall_links(${target} vendrall_plugin_juce uses_plugin_juce)
    if(NOT uses_juce OR uses_plugin_juce OR folder MATCHES "^lib/dsp(/|$)")
      continue()
    endif()
    target_precompile_headers(${target} REUSE_FROM vendrall_pch_${kind})
    # A source with options of its own (an instruction set, a build identifier) parses the headers.
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      get_source_file_property(options "${absolute}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(definitions "${absolute}" TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      if(options OR definitions)
        set_source_files_properties("${absolute}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# The JUCE module library stays as JUCE builds it: each module's source is already one unit.
set(VENDRALL_UNITY_EXCLUDED vendrall_juce vendrall_pch_library vendrall_pch_test)

# The targets defined in a folder and below it.
function(vendrall_collect_targets folder out)
  get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    vendrall_collect_targets("${subfolder}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Applies the option to every library and program of the project; called once all targets exist. A
# source with compile options or definitions of its own (an instruction set, a build identifier) is
# compiled alone.
function(vendrall_apply_unity_build)
  if(NOT VENDRALL_UNITY_BUILD)
    return()
  endif()
  vendrall_collect_targets("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR target IN_LIST VENDRALL_UNITY_EXCLUDED)
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      # Generated sources (embedded resources) live in the build folder.
      if(EXISTS "${source_dir}/${source}" OR IS_ABSOLUTE "${source}")
        get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      else()
        get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${binary_dir}")
      endif()
      get_source_file_property(options "${absolute}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(definitions "${absolute}" TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      if(options OR definitions)
        continue()
      endif()
      file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${absolute}")
      set(batch 0)
      foreach(entry IN LISTS VENDRALL_UNITY_BATCHES)
        if(entry MATCHES "^${path}=([0-9]+)$")
          set(batch ${CMAKE_MATCH_1})
        endif()
      endforeach()
      set_source_files_properties("${absolute}" TARGET_DIRECTORY ${target}
        PROPERTIES UNITY_GROUP "${target}_${batch}")
    endforeach()
  endforeach()
endfunction()
