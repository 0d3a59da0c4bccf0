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

# vendrall_add_test(<name> SOURCES ... [DEPENDS ...] [ENVIRONMENT ...] [WINDOWS] [RESOURCE_LOCK <name>]
#                   [PARTS <n>] [LONG])
# A GoogleTest executable; its tests are listed by CTest when the tests run, not at build time.
# WINDOWS: the tests open windows, so each process gets an X server of its own (see above).
# Tests that share a resource lock never run at the same time. Registration waits until the end of
# the folder, so that later calls (vendrall_test_add_lock) still reach the tests.
# PARTS: in the test command the program runs as n CTest tests, <name>_part<i>, side by side, each
# with every n-th case (GoogleTest's shards), so that a program of many long cases is not the suite's
# long pole; a case added anywhere lands in one of them. Only for programs whose cases share no files.
# LONG: the program takes minutes; its tests start before the short ones (after the locked ones), so
# that a fresh build, which has no timings for CTest to order by, does not end on it.
function(vendrall_add_test name)
  if(NOT VENDRALL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "WINDOWS;LONG" "RESOURCE_LOCK;PARTS" "SOURCES;DEPENDS;ENVIRONMENT" ${ARGN})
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
  if(NOT ARG_PARTS)
    set(ARG_PARTS 1)
  endif()
  set_property(TARGET ${name} PROPERTY VENDRALL_TEST_PARTS ${ARG_PARTS})
  set_property(TARGET ${name} PROPERTY VENDRALL_TEST_LONG ${ARG_LONG})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _vendrall_register_test [[${name}]])")
endfunction()

# vendrall_test_add_lock(<test target> <lock>): the target's tests never run at the same time as
# other tests holding that lock.
function(vendrall_test_add_lock name lock)
  if(TARGET ${name})
    set_property(TARGET ${name} APPEND PROPERTY VENDRALL_TEST_LOCKS ${lock})
  endif()
endfunction()

# vendrall_test_lock_slots(<lock> <n>): up to n CTest tests hold the lock at once, whichever they are:
# the lock is a CTest resource of n slots (its name with '_' for '-'), of which each test that holds it
# takes one, and the test command hands CTest the resources' file (vendrall-test-resources.json in the
# build folder, --resource-spec-file). A slot goes to the next waiting test as soon as one is free, so a
# program part of many minutes runs beside the others instead of holding back a chain fixed in advance.
# Without the file (a plain ctest) CTest ignores the resource: such a run limits itself with --parallel.
function(vendrall_test_lock_slots lock count)
  set_property(GLOBAL PROPERTY VENDRALL_LOCK_SLOTS_${lock} ${count})
  set_property(GLOBAL APPEND PROPERTY VENDRALL_SHARED_LOCKS ${lock})
  get_property(locks GLOBAL PROPERTY VENDRALL_SHARED_LOCKS)
  set(resources)
  foreach(shared IN LISTS locks)
    get_property(slots GLOBAL PROPERTY VENDRALL_LOCK_SLOTS_${shared})
    string(REPLACE "-" "_" type "${shared}")
    list(APPEND resources "\"${type}\": [{\"id\": \"0\", \"slots\": ${slots}}]")
  endforeach()
  list(JOIN resources ", " resources)
  file(WRITE "${CMAKE_BINARY_DIR}/vendrall-test-resources.json"
    "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{${resources}}]}\n")
endfunction()

# _vendrall_split_locks(<locks variable> <resource groups variable> <lock>...): the plain locks, and a
# resource group of one slot for each shared lock.
function(_vendrall_split_locks locks_variable groups_variable)
  set(locks)
  set(groups)
  foreach(lock IN LISTS ARGN)
    get_property(slots GLOBAL PROPERTY VENDRALL_LOCK_SLOTS_${lock})
    if(slots)
      string(REPLACE "-" "_" type "${lock}")
      list(APPEND groups "${type}:1")
    else()
      list(APPEND locks ${lock})
    endif()
  endforeach()
  set(${locks_variable} ${locks} PARENT_SCOPE)
  set(${groups_variable} ${groups} PARENT_SCOPE)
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

# _vendrall_register_program_test(<target> <test name> [extra environment...]): the whole program, or
# the part of its cases that the extra environment picks, as one CTest test.
function(_vendrall_register_program_test name test)
  get_target_property(environment ${name} VENDRALL_TEST_ENVIRONMENT)
  get_target_property(locks ${name} VENDRALL_TEST_LOCKS)
  get_target_property(launcher ${name} CROSSCOMPILING_EMULATOR)
  if(launcher)
    add_test(NAME ${test} COMMAND "${launcher}" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${test} COMMAND ${name})
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT 1800 FAIL_REGULAR_EXPRESSION "${_vendrall_thread_kill_pattern}")
  get_target_property(long ${name} VENDRALL_TEST_LONG)
  if(long)
    set_property(TEST ${test} PROPERTY COST 500)
  endif()
  _vendrall_split_locks(locks groups ${locks})
  if(locks)
    set_property(TEST ${test} PROPERTY RESOURCE_LOCK ${locks})
  endif()
  if(groups)
    set_property(TEST ${test} PROPERTY RESOURCE_GROUPS ${groups})
  endif()
  if(locks OR groups)
    # Tests that hold a lock run one after another: they start first, so that they run beside the rest
    # of the suite instead of after it (a fresh build has no timings for CTest to order by).
    set_property(TEST ${test} PROPERTY COST 1000)
  endif()
  list(APPEND environment ${ARGN})
  list(FILTER environment EXCLUDE REGEX "^$")
  if(environment)
    set_property(TEST ${test} PROPERTY ENVIRONMENT ${environment})
  endif()
  if(_vendrall_sanitizer_environment)
    set_property(TEST ${test} PROPERTY ENVIRONMENT_MODIFICATION "${_vendrall_sanitizer_environment}")
  endif()
endfunction()

function(_vendrall_register_test name)
  get_target_property(environment ${name} VENDRALL_TEST_ENVIRONMENT)
  get_target_property(locks ${name} VENDRALL_TEST_LOCKS)
  get_target_property(launcher ${name} CROSSCOMPILING_EMULATOR)
  get_target_property(parts ${name} VENDRALL_TEST_PARTS)
  if(VENDRALL_TEST_PER_EXECUTABLE)
    if(parts GREATER 1)
      math(EXPR last "${parts} - 1")
      foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        _vendrall_register_program_test(${name} ${name}_part${number}
          GTEST_TOTAL_SHARDS=${parts} GTEST_SHARD_INDEX=${index})
      endforeach()
    else()
      _vendrall_register_program_test(${name} ${name})
    endif()
    return()
  endif()
  # The discovered tests' properties arrive as one flat list, where a list of locks would fall apart.
  _vendrall_split_locks(locks groups ${locks})
  set(properties FAIL_REGULAR_EXPRESSION "${_vendrall_thread_kill_pattern}")
  list(LENGTH locks lock_count)
  list(LENGTH groups group_count)
  if(lock_count GREATER 1 OR group_count GREATER 1)
    message(FATAL_ERROR "${name}: a test with one CTest test per case holds one resource lock at most")
  elseif(locks)
    list(APPEND properties RESOURCE_LOCK ${locks})
  elseif(groups)
    list(APPEND properties RESOURCE_GROUPS ${groups})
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
