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

# Sources whose file-local names (anonymous namespaces, statics) clash with those of another source
# of their target go to a later batch of the target, path=batch; a source without a line goes to
# batch 0. A new clash shows as a redefinition error in the unity build only (the test command then
# builds again file by file): `.ci/unity-batches <unity build folder>` prints the list anew.
set(VENDRALL_UNITY_BATCHES
  lib/dsp/batuvel/Batuvel.test.cpp=3
  lib/dsp/batuvel/BatuvelEngines.cpp=1
  lib/dsp/batuvel/BeatFeatures.test.cpp=1
  lib/dsp/batuvel/Downbeat.test.cpp=2
  lib/dsp/batuvel/OnsetTracking.cpp=1
  lib/dsp/effects/Dynamics.cpp=1
  lib/dsp/features/HarmonicSum.test.cpp=1
  lib/dsp/features/IterativeHSS.cpp=2
  lib/dsp/features/LogFreqSpectrum.cpp=1
  lib/dsp/features/LogFreqSpectrum.test.cpp=2
  lib/dsp/framework/AlgorithmUtils.test.cpp=1
  lib/dsp/framework/Hopping.test.cpp=1
  lib/dsp/framework/PushPullWrapper.test.cpp=1
  lib/dsp/framework/WeightedOverlapAdd.cpp=1
  lib/dsp/framework/WeightedOverlapAdd.test.cpp=2
  lib/dsp/harvik/ChordSequenceMapper.cpp=1
  lib/dsp/musictheory/Helpers.cpp=1
  lib/dsp/musictheory/Pitch.cpp=2
  lib/dsp/musictheory/Scale.cpp=1
  lib/dsp/resample/ResampleCore.cpp=1
  lib/dsp/resample/tests/ResampleCore.test.cpp=1
  lib/dsp/stereoseparation/FrequencyAzimuthSeparator.cpp=1
  lib/dsp/stereoseparation/StereoSeparationAlgorithm.test.cpp=1
  lib/dsp/tensilo/CFFTSplitV3.cpp=1
  lib/dsp/tensilo/CPSOLAAnalysis.cpp=1
  lib/dsp/tensilo/CPhaseVocoderV3.cpp=1
  lib/dsp/tensilo/CPitchTrack.cpp=2
  lib/dsp/tensilo/CTensiloProCore.cpp=1
  lib/dsp/tensilo/CTensiloProCore.test.cpp=2
  lib/dsp/tensilo/CTensiloSOLOV3.test.cpp=1
  lib/dsp/tensilo/Engine.test.cpp=1
  lib/dsp/tensilo/Fidelity.test.cpp=3
  lib/dsp/vector/BuffSrc.cpp=1
  lib/dsp/vector/BuffSrcStress.test.cpp=2
  lib/dsp/vector/Ccf.cpp=2
  lib/dsp/vector/Ccf.test.cpp=3
  lib/dsp/vector/Fft.test.cpp=1
  lib/dsp/vector/FftFactory.cpp=1
  lib/layout/Attributes.test.cpp=4
  lib/layout/BasicArranger.cpp=1
  lib/layout/BasicArranger.test.cpp=2
  lib/layout/Markup.test.cpp=3
  lib/layout/Section.test.cpp=1
  lib/model/ComponentOwnedObject.test.cpp=1
  lib/model/SaveAndCancelableValue.test.cpp=1
  lib/plugins/AudioParameterFloat.test.cpp=1
  lib/plugins/PlugParameterChangeAndNotifyThread.test.cpp=2
  lib/ui/components/ComponentWithAnimatableDragOffset.test.cpp=1
  lib/ui/components/EditablePopupMenu.test.cpp=1
  lib/ui/gestures/MouseTracker.test.cpp=1
  lib/ui/gestures/TouchGestureRecognizer.test.cpp=2
  lib/ui/lookandfeel/ComboBoxLookAndFeel.test.cpp=2
  lib/ui/lookandfeel/OstLookAndFeel.test.cpp=1
  lib/ui/lookandfeel/SliderLookAndFeels.test.cpp=3
  lib/ui/panels/InformationsPanel.test.cpp=1
  src/Vendrall/Appearance/FrequencyPositionManager.test.cpp=1
  src/Vendrall/Appearance/IconButton.cpp=1
  src/Vendrall/Application/VersionChecker.test.cpp=1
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
  src/Vendrall/Features/HelpOverlays/Feature/TooltipOverlay.cpp=1
  src/Vendrall/Features/MainView/ChordBar.cpp=1
  src/Vendrall/Features/MainView/ChordEditor.cpp=1
  src/Vendrall/Library/LibraryOperations.test.cpp=1
  src/Vendrall/Model/BeatTrackerRecords.test.cpp=1
  src/Vendrall/Model/BeatsSectionsAndChordsState.cpp=1
  src/Vendrall/Model/Bookmarks.test.cpp=1
  src/Vendrall/Model/File.cpp=1
  src/Vendrall/Overlays/AboutOverlay.test.cpp=3
  src/Vendrall/Overlays/AudioFeedbackOverlays.cpp=4
  src/Vendrall/Overlays/ConfirmationOverlay.cpp=2
  src/Vendrall/Overlays/ConfirmationOverlay.test.cpp=2
  src/Vendrall/Overlays/ExportLeadSheetOverlay.cpp=5
  src/Vendrall/Overlays/LoadingOverlay.cpp=3
  src/Vendrall/Overlays/NewVersionOverlay.cpp=1
  src/Vendrall/Overlays/ProgressOverlay.test.cpp=1
  src/Vendrall/Overlays/WhatsNewOverlay.cpp=2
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

# vendrall_register_target(<name>): kept for the folders that call it; every target of the project
# is found by vendrall_apply_unity_build anyway.
function(vendrall_register_target name)
endfunction()

# The JUCE module library stays as JUCE builds it: each module's source is already one unit.
set(VENDRALL_UNITY_EXCLUDED vendrall_juce)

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
