cmake_minimum_required(VERSION 3.22)
# Whether building the program's target alone builds the programs it starts from its own folder: the
# plug-in scanner and the crash reporter are among the inputs of the target in the build graph (Ninja's
# own query of it).
execute_process(COMMAND "${MAKE_PROGRAM}" -C "${BUILD_DIR}" -t inputs Vendrall
  RESULT_VARIABLE result OUTPUT_VARIABLE inputs)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the build graph could not be asked: ${result}")
endif()
string(REPLACE "\n" ";" inputs "${inputs}")
foreach(program ScanPlugin CrashReporter)
  if(NOT "bin/${program}" IN_LIST inputs)
    message(FATAL_ERROR "building Vendrall alone does not build bin/${program}")
  endif()
endforeach()
