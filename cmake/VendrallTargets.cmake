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
  vendrall_register_target(${name} library)
endfunction()

# Each test case is a CTest test of its own by default, so one case can be picked with ctest -R.
# The test command runs each executable as one test instead: a process per case (JUCE start-up,
# and under the sanitizers their start-up too) cost more than most cases themselves. It also
# checks that the cases of an executable pass one after another in one process.
option(VENDRALL_TEST_PER_EXECUTABLE "One CTest test per test executable instead of one per case" OFF)

# Window tests move the pointer and the keyboard focus and stack windows, so two of them on one X
# server disturb each other. Each test process therefore starts a virtual X server of its own
# (cmake/run-on-own-display, about a second of start-up), and window tests run in parallel like the
# others; on 2 cores that was faster than holding them to one shared display one at a time.

# vendrall_add_test(<name> SOURCES ... [DEPENDS ...] [ENVIRONMENT ...] [WINDOWS] [RESOURCE_LOCK <name>])
# A GoogleTest executable; its tests are listed by CTest when the tests run, not at build time.
# WINDOWS: the tests open windows, so each process gets an X server of its own (see above).
# Tests that share a resource lock never run at the same time. Registration waits until the end of
# the folder, so that later calls (vendrall_test_add_lock) still reach the tests.
function(vendrall_add_test name)
  if(NOT VENDRALL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "WINDOWS" "RESOURCE_LOCK" "SOURCES;DEPENDS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VENDRALL_WARNINGS} ${VENDRALL_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
  vendrall_register_target(${name} test)

  # The lock of the one shared display, which window tests held before each got a display of their
  # own, still marks a window test.
  if(ARG_RESOURCE_LOCK STREQUAL "x-display")
    set(ARG_WINDOWS ON)
  elseif(ARG_RESOURCE_LOCK)
    vendrall_test_add_lock(${name} ${ARG_RESOURCE_LOCK})
  endif()
  if(ARG_WINDOWS)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/cmake/run-on-own-display")
  else()
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/cmake/run-without-display")
  endif()
  set_property(TARGET ${name} PROPERTY VENDRALL_TEST_ENVIRONMENT "${ARG_ENVIRONMENT}")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _vendrall_register_test [[${name}]])")
endfunction()

# vendrall_test_add_lock(<test target> <lock>): the target's tests never run at the same time as
# other tests holding that lock.
function(vendrall_test_add_lock name lock)
  if(TARGET ${name})
    set_property(TARGET ${name} APPEND PROPERTY VENDRALL_TEST_LOCKS ${lock})
  endif()
endfunction()

# The leak check that AddressSanitizer runs when a program ends also scans each thread's dynamic
# thread-local blocks. Up to GCC 13 and clang 16 its hook on __tls_get_addr takes a block whose
# address lies 16 bytes into a page for one with the header of glibc before 2.25 and reads the two
# words before it as the block's bounds; a current glibc block lands there by chance, and the check
# then scans a wild range and dies ("Tracer caught signal 11") after every test has passed. Without
# the hook the blocks are still found, as heap blocks the thread's own records point to.
if(VENDRALL_SANITIZE)
  set(_vendrall_sanitizer_environment "ASAN_OPTIONS=string_append::intercept_tls_get_addr=0")
endif()

# The framework kills a thread whose stop outlasts its time-out and logs "!! killing thread by force !!"
# first; no program survives that for long, and one that does has left locks held. A test whose output
# (its own, or that of a program it started with the output inherited) holds the line fails, whatever
# its cases said. The pattern has no spaces, which the discovered tests' property list would split.
set(_vendrall_thread_kill_pattern "killing.thread.by.force")

function(_vendrall_register_test name)
  get_target_property(environment ${name} VENDRALL_TEST_ENVIRONMENT)
  get_target_property(locks ${name} VENDRALL_TEST_LOCKS)
  get_target_property(launcher ${name} CROSSCOMPILING_EMULATOR)
  if(VENDRALL_TEST_PER_EXECUTABLE)
    if(launcher)
      add_test(NAME ${name} COMMAND "${launcher}" $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 1800 FAIL_REGULAR_EXPRESSION "${_vendrall_thread_kill_pattern}")
    if(locks)
      set_property(TEST ${name} PROPERTY RESOURCE_LOCK ${locks})
      # Tests that hold a lock run one after another: they start first, so that their chain runs beside
      # the rest of the suite instead of after it (a fresh build has no timings for CTest to order by).
      set_property(TEST ${name} PROPERTY COST 1000)
    endif()
    if(environment)
      set_property(TEST ${name} PROPERTY ENVIRONMENT ${environment})
    endif()
    if(_vendrall_sanitizer_environment)
      set_property(TEST ${name} PROPERTY ENVIRONMENT_MODIFICATION "${_vendrall_sanitizer_environment}")
    endif()
    return()
  endif()
  # The discovered tests' properties arrive as one flat list, where a list of locks would fall apart.
  set(properties FAIL_REGULAR_EXPRESSION "${_vendrall_thread_kill_pattern}")
  list(LENGTH locks lock_count)
  if(lock_count GREATER 1)
    message(FATAL_ERROR "${name}: a test with one CTest test per case holds one resource lock at most")
  elseif(locks)
    list(APPEND properties RESOURCE_LOCK ${locks})
  endif()
  # An empty ENVIRONMENT value vanishes on its way to the discovered tests and shifts every
  # property after it by one (the lock was lost), so it is passed only when there is one.
  if(environment)
    list(PREPEND properties ENVIRONMENT "${environment}")
  endif()
  if(_vendrall_sanitizer_environment)
    list(APPEND properties ENVIRONMENT_MODIFICATION "${_vendrall_sanitizer_environment}")
  endif()
  # The launcher (the target's CROSSCOMPILING_EMULATOR) runs the listing and every case.
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600 ${properties})
endfunction()

# vendrall_add_benchmark(<name> SOURCES ... [DEPENDS ...])
function(vendrall_add_benchmark name)
  if(NOT VENDRALL_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VENDRALL_WARNINGS} ${VENDRALL_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
  # One target builds them all: the test command builds the benchmarks without the tests.
  if(NOT TARGET vendrall_benchmarks)
    add_custom_target(vendrall_benchmarks)
  endif()
  add_dependencies(vendrall_benchmarks ${name})
endfunction()
