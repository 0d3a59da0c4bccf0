# Helpers that give every library, test and benchmark of the project the same shape.

include(VendrallBuildSpeed)

set(VENDRALL_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# vendrall_add_library(<name> SOURCES ... [DEPENDS ...])
# One static library per folder; headers are included from the lib/ and src/ roots,
# e.g. <dsp/vector/Vector.h>. A library that uses JUCE lists vendrall_juce in DEPENDS; the
# signal-processing libraries do not, so they build and link without it.
function(vendrall_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/lib" "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${VENDRALL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  vendrall_register_target(${name})
endfunction()

# Each test case is a CTest test of its own by default, so one case can be picked with ctest -R.
# The test command runs each executable as one test instead: a process per case (JUCE start-up,
# and under the sanitizers their start-up too) cost more than most cases themselves. It also
# checks that the cases of an executable pass one after another in one process.
option(VENDRALL_TEST_PER_EXECUTABLE "One CTest test per test executable instead of one per case" OFF)

# vendrall_add_test(<name> SOURCES ... [DEPENDS ...] [ENVIRONMENT ...] [RESOURCE_LOCK <name>])
# A GoogleTest executable; its tests are listed by CTest when the tests run, not at build time.
# Tests that share a resource lock never run at the same time (e.g. window tests that move the
# one pointer and keyboard focus of the shared X display).
function(vendrall_add_test name)
  if(NOT VENDRALL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;DEPENDS;ENVIRONMENT" ${ARGN})
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  # An empty ENVIRONMENT value vanishes on its way to the discovered tests and shifts every
  # property after it by one (the lock was lost), so it is passed only when there is one.
  set(environment)
  if(ARG_ENVIRONMENT)
    set(environment ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VENDRALL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  vendrall_register_target(${name})
  if(VENDRALL_TEST_PER_EXECUTABLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 1800 ${lock})
    if(ARG_ENVIRONMENT)
      set_property(TEST ${name} PROPERTY ENVIRONMENT ${ARG_ENVIRONMENT})
    endif()
    return()
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${environment} TIMEOUT 600 ${lock})
endfunction()

# vendrall_add_benchmark(<name> SOURCES ... [DEPENDS ...])
function(vendrall_add_benchmark name)
  if(NOT VENDRALL_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VENDRALL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
