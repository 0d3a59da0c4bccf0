# Unity builds for a build from scratch (the test command on CI). Off by default: a developer's
# build lives on the shared compiler cache and recompiles single files, where a unity build would
# recompile a whole batch for each change.
#
# Every translation unit that uses JUCE parses several megabytes of its headers first, and under
# the sanitizers instruments again every inline function it uses; compiling the sources of a
# target together does both once per batch. The signal-processing libraries include little and
# stay file by file.

option(VENDRALL_UNITY_BUILD "Compile the sources of each JUCE library and test program in batches" OFF)

# Sources whose file-local names (anonymous namespaces, statics) clash with those of another source
# of their target go to a later batch of the target, path=batch; a source without a line goes to
# batch 0. A new clash shows as a redefinition error in the unity build only (the test command then
# builds again file by file): `.ci/unity-batches <unity build folder>` prints the list anew.
set(VENDRALL_UNITY_BATCHES
  lib/dsp/harvik/ChordSequenceMapper.cpp=1
  lib/dsp/musictheory/Helpers.cpp=1
  lib/dsp/musictheory/Pitch.cpp=2
  lib/dsp/musictheory/Scale.cpp=1
  lib/layout/Attributes.test.cpp=4
  lib/layout/BasicArranger.cpp=1
  lib/layout/BasicArranger.test.cpp=2
  lib/layout/Markup.test.cpp=3
  lib/layout/Section.test.cpp=1
  lib/model/ComponentOwnedObject.test.cpp=1
  lib/model/SaveAndCancelableValue.test.cpp=1
  lib/ui/components/ComponentWithAnimatableDragOffset.test.cpp=1
  lib/ui/components/EditablePopupMenu.test.cpp=1
  lib/ui/gestures/MouseTracker.test.cpp=1
  lib/ui/gestures/TouchGestureRecognizer.test.cpp=2
  lib/ui/lookandfeel/ComboBoxLookAndFeel.test.cpp=2
  lib/ui/lookandfeel/OstLookAndFeel.test.cpp=1
  lib/ui/lookandfeel/SliderLookAndFeels.test.cpp=3
  lib/ui/panels/InformationsPanel.test.cpp=1
  src/Vendrall/Appearance/IconButton.cpp=1
  src/Vendrall/Controllers/BookmarkController.test.cpp=2
  src/Vendrall/Controllers/ControllerFrames.test.cpp=1
  src/Vendrall/Controllers/EditController.test.cpp=1
  src/Vendrall/Controllers/ExportOperations.test.cpp=1
  src/Vendrall/Controllers/FileControllerEnvironment.cpp=1
  src/Vendrall/Controllers/SectionController.test.cpp=3
  src/Vendrall/Controllers/Subscriptions.test.cpp=1
  src/Vendrall/Controllers/SynthController.test.cpp=1
  src/Vendrall/Controllers/ViewStateController.cpp=1
  src/Vendrall/Controllers/ViewStateController.test.cpp=1
  src/Vendrall/Model/BeatTrackerRecords.test.cpp=1
  src/Vendrall/Model/BeatsSectionsAndChordsState.cpp=1
  src/Vendrall/Model/Bookmarks.test.cpp=1
  src/Vendrall/Model/File.cpp=1
  src/Vendrall/Processors/FilePlayerProcessor.cpp=3
  src/Vendrall/Processors/FilePlayerProcessor.test.cpp=3
  src/Vendrall/Processors/FocusProcessor.cpp=4
  src/Vendrall/Processors/FocusProcessor.test.cpp=5
  src/Vendrall/Processors/HighResSpectrogram.test.cpp=1
  src/Vendrall/Processors/LiveInputProcessor.cpp=2
  src/Vendrall/Processors/LiveInputProcessor.test.cpp=2
  src/Vendrall/Processors/MidiSequencePlayer.test.cpp=4
  src/Vendrall/Processors/PlaybackNoAllocation.test.cpp=1
  src/Vendrall/Processors/Synth.cpp=1
  src/Vendrall/Processors/Synth.test.cpp=1
  src/Vendrall/Views/EllipsisMenu.test.cpp=1
  src/Vendrall/Views/EllipsisMenuButton.cpp=1
  src/Vendrall/Views/MainMenu.cpp=2
  src/Vendrall/Views/MainMenu.test.cpp=2
)

# vendrall_register_target(<name>): a library or test program that the option applies to.
function(vendrall_register_target name)
  set_property(GLOBAL APPEND PROPERTY VENDRALL_REGISTERED_TARGETS ${name})
endfunction()

# Whether <target> links vendrall_juce, directly or through the project's libraries.
function(vendrall_uses_juce target out)
  get_property(known TARGET ${target} PROPERTY VENDRALL_USES_JUCE SET)
  if(known)
    get_property(result TARGET ${target} PROPERTY VENDRALL_USES_JUCE)
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  set(result OFF)
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(dep IN LISTS links)
    if(dep STREQUAL "vendrall_juce")
      set(result ON)
      break()
    endif()
    if(TARGET ${dep})
      get_target_property(imported ${dep} IMPORTED)
      get_target_property(aliased ${dep} ALIASED_TARGET)
      if(NOT imported AND NOT aliased)
        vendrall_uses_juce(${dep} dep_uses)
        if(dep_uses)
          set(result ON)
          break()
        endif()
      endif()
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY VENDRALL_USES_JUCE ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Applies the option to every registered target that uses JUCE; called once all targets exist. A
# source with compile options or definitions of its own (a build identifier) is compiled alone.
function(vendrall_apply_unity_build)
  if(NOT VENDRALL_UNITY_BUILD)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY VENDRALL_REGISTERED_TARGETS)
  foreach(target IN LISTS targets)
    vendrall_uses_juce(${target} uses_juce)
    if(NOT uses_juce)
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${source_dir}")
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
