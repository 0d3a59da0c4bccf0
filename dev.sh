#!/usr/bin/env bash
# Sets up a Debian 12 machine for Vendrall, builds it, and then starts the application
# ("./dev.sh run") or runs the whole test suite ("./dev.sh test").
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${VENDRALL_BUILD_DIR:-$here/build}"
jobs="${VENDRALL_JOBS:-$(nproc)}"

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang-format python3 clang libclang-rt-14-dev lld
  juce-modules-source fst-dev
  libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev
  libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev libx11-dev libxext-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libgl-dev libgl1-mesa-dri libfontconfig-dev
  libsqlite3-dev libtag1-dev libssl-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev libsamplerate0-dev libsoxr-dev libaubio-dev
  librubberband-dev libsoundtouch-dev libqm-dsp-dev libcairo2-dev
  xvfb xauth fonts-roboto fonts-roboto-unhinted libx11-dev xdg-utils
  xdotool x11-utils libxtst-dev xsettingsd
  lsp-plugins-vst python3-mido
)

# What only the test command needs: a JACK server, which a test starts with its dummy driver.
test_packages=(jackd2)

# install_missing_packages <package>...
install_missing_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  # jackd2 asks whether to allow real-time priority to the audio group; the answer is no, as its default
  # (root, which runs the tests, has it anyway).
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build <build dir> <sanitize: 0|1> [extra cmake arguments]
configure_and_build() {
  local dir="$1" sanitize="$2"
  shift 2
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${VENDRALL_BUILD_TYPE:-RelWithDebInfo}" \
    -DVENDRALL_SANITIZE="$([ "$sanitize" = 1 ] && echo ON || echo OFF)" "$@"
  build "$dir"
}

# build <build dir> [cmake --build arguments]
# A unity build also fails where two sources of a target define the same file-local name, which a
# build file by file accepts: then the build goes on file by file, so that the suite still runs, and
# says what to fix.
build() {
  local dir="$1"
  shift
  cmake --build "$dir" --parallel "$jobs" "$@" && return 0
  grep -q '^VENDRALL_UNITY_BUILD:BOOL=ON$' "$dir/CMakeCache.txt" || return 1
  echo "dev.sh: the unity build failed, building file by file. Where the errors above redefine a" \
    "file-local name, rename one of the two or keep one definition in a header of the folder" \
    "(docs/building.md, unity builds)." >&2
  cmake -S "$here" -B "$dir" -DVENDRALL_UNITY_BUILD=OFF
  cmake --build "$dir" --parallel "$jobs" "$@"
}

# CI builds everything from scratch, where compiling the sources in batches and JUCE's headers once
# (precompiled) saves most of the time; a developer's build recompiles single files, from the shared
# compiler cache, which serves neither, so there both stay off (VENDRALL_UNITY_BUILD=1 or 0 chooses).
unity_build="${VENDRALL_UNITY_BUILD:-$([ "${CI:-}" = "true" ] && echo 1 || echo 0)}"
fast_build_options=(-DVENDRALL_UNITY_BUILD="$([ "$unity_build" = 1 ] && echo ON || echo OFF)"
  -DVENDRALL_PRECOMPILED_HEADERS="$([ "$unity_build" = 1 ] && echo ON || echo OFF)")

run_tests() {
  local dir="$1"
  shift
  # Window tests start a virtual X server each (cmake/run-on-own-display); no test reads the display
  # of the session, so a developer's desktop stays out of the run. The tests that start the built
  # program run two at a time (the instance lock's two slots, CTest resources of the build folder's
  # vendrall-test-resources.json) for most of the suite's time; while they wait on the program's pace,
  # one CTest test more than the build jobs uses the processors, and two more starved the programs on
  # two processors (docs/building.md, "Slots on two processors").
  local resources=()
  [ -f "$dir/vendrall-test-resources.json" ] && resources=(--resource-spec-file "$dir/vendrall-test-resources.json")
  (cd "$dir" && env -u DISPLAY ctest --output-on-failure --parallel "$((jobs + 1))" "${resources[@]}" "$@")
}

case "${1:-}" in
  run)
    install_missing_packages "${packages[@]}"
    # Only the program and what it runs with: the Vendrall target brings the plug-in scanner, the crash
    # reporter, the demo project and the embedded resources; the test programs and benchmarks, most of
    # the tree's build steps, wait for the test command. A new build folder is made in the fast form
    # (batches and precompiled headers), which a build from nothing gains most from; a folder that
    # exists keeps its own form, so that after an edit only what changed is built again.
    run_options=()
    fresh=0
    [ -f "$build_dir/.ninja_log" ] || fresh=1
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
      run_unity="${VENDRALL_UNITY_BUILD:-1}"
      run_options=(-DVENDRALL_UNITY_BUILD="$([ "$run_unity" = 1 ] && echo ON || echo OFF)"
        -DVENDRALL_PRECOMPILED_HEADERS="$([ "$run_unity" = 1 ] && echo ON || echo OFF)")
      echo "dev.sh: configuring a new build in $build_dir"
    fi
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${VENDRALL_BUILD_TYPE:-RelWithDebInfo}" \
      -DVENDRALL_SANITIZE="$([ "${VENDRALL_SANITIZE:-0}" = 1 ] && echo ON || echo OFF)" "${run_options[@]}" > /dev/null
    # A dry run cannot count what is left: it stops at the build files' own check, which always runs.
    if [ "$fresh" = 1 ]; then
      steps="$(ninja -C "$build_dir" -t commands Vendrall 2> /dev/null | wc -l)"
      echo "dev.sh: building Vendrall and what it runs with for the first time: $steps steps on $jobs" \
        "cores, several minutes (docs/building.md); the build shows its progress as [done/all]"
    else
      echo "dev.sh: building what changed in Vendrall and what it runs with"
    fi
    build "$build_dir" --target Vendrall
    exec "$build_dir/bin/Vendrall" "${@:2}"
    ;;
  test)
    install_missing_packages "${packages[@]}" "${test_packages[@]}"
    # Source checks first, they take seconds: library include order and the house format.
    "$here/.ci/check-sources"
    # A build without tests or benchmarks stays possible: configured once, not built.
    cmake -S "$here" -B "$build_dir-notests" -G Ninja -DVENDRALL_BUILD_TESTS=OFF -DVENDRALL_BUILD_BENCHMARKS=OFF \
      > /dev/null
    # The suite runs once, under AddressSanitizer and UndefinedBehaviorSanitizer, which also catch the
    # memory faults a plain build passes unnoticed: compiling everything twice would take most of the
    # time on a small machine. The plain build makes only what is never sanitized and the
    # instrumented builds take from it, the JUCE module library and the test plug-ins; the programs
    # come from the sanitized build (VENDRALL_TEST_SANITIZED=0 builds and tests the plain build
    # instead). The sanitized build makes only what the suite runs: the benchmarks, which it never
    # runs, were an eighth of its time (VENDRALL_TEST_BENCHMARKS=1 compiles them there too).
    if [ "${VENDRALL_TEST_SANITIZED:-1}" = "1" ]; then
      benchmarks="$([ "${VENDRALL_TEST_BENCHMARKS:-0}" = 1 ] && echo ON || echo OFF)"
      cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${VENDRALL_BUILD_TYPE:-RelWithDebInfo}" \
        -DVENDRALL_SANITIZE=OFF -DVENDRALL_TEST_PER_EXECUTABLE=ON "${fast_build_options[@]}"
      build "$build_dir" --target vendrall_juce vendrall_test_plugins
      configure_and_build "$build_dir-sanitize" 1 -DVENDRALL_TEST_PER_EXECUTABLE=ON \
        -DVENDRALL_BUILD_BENCHMARKS="$benchmarks" -DVENDRALL_JUCE_FROM="$build_dir" "${fast_build_options[@]}"
      run_tests "$build_dir-sanitize" "${@:2}"
    else
      configure_and_build "$build_dir" 0 -DVENDRALL_TEST_PER_EXECUTABLE=ON "${fast_build_options[@]}"
      run_tests "$build_dir" "${@:2}"
    fi
    # The tests of code whose threads share state, again under ThreadSanitizer: the song library's
    # searches share the database connection with the message thread; the chord and key engines share
    # each batch of frames with their helper threads, and the beat tracker lends its windows and
    # spectra to threads of their own while it is fed (VENDRALL_TEST_THREADS=0 skips them).
    if [ "${VENDRALL_TEST_THREADS:-1}" = "1" ]; then
      thread_targets=(vendrall_library_database_tests dsp_vector_helperthread_tests dsp_harvik_tests dsp_clavora_tests
        dsp_batuvel_tests)
      # Batches, but no precompiled headers: few of these sources use JUCE, and making the headers
      # cost more than they saved.
      cmake -S "$here" -B "$build_dir-thread" -G Ninja -DCMAKE_BUILD_TYPE="${VENDRALL_BUILD_TYPE:-RelWithDebInfo}" \
        -DVENDRALL_SANITIZE_THREAD=ON -DVENDRALL_BUILD_BENCHMARKS=OFF -DVENDRALL_TEST_PER_EXECUTABLE=ON \
        -DVENDRALL_JUCE_FROM="$build_dir" "${fast_build_options[@]}" -DVENDRALL_PRECOMPILED_HEADERS=OFF
      build "$build_dir-thread" --target "${thread_targets[@]}"
      run_tests "$build_dir-thread" -R "^(vendrall_library_database_tests|dsp_vector_helperthread_tests|dsp_harvik_tests|dsp_clavora_tests)\$" "${@:2}"
      # Of the beat tracker only the tests of its helper threads (the rest take minutes here).
      GTEST_FILTER='BatuvelTest.WindowInFlight*:OnsetTrackingTest.SpectraShared*' run_tests "$build_dir-thread" -R "^dsp_batuvel_tests\$" "${@:2}"
    fi
    # The fuzz targets, built with clang (which also checks that the code builds with clang), each
    # run for a fixed number of inputs from their seed corpus, one per core at a time
    # (VENDRALL_TEST_FUZZ=0 skips them).
    if [ "${VENDRALL_TEST_FUZZ:-1}" = "1" ]; then
      # Tests stay configured (folders set things on their test targets) but only the fuzz targets are built.
      # The modules are not instrumented for fuzzing either, and the plain build's library (GCC and
      # clang share the C++ library's ABI) serves when it has the same build type.
      juce_from=()
      [ "${VENDRALL_BUILD_TYPE:-RelWithDebInfo}" = RelWithDebInfo ] && juce_from=(-DVENDRALL_JUCE_FROM="$build_dir")
      CC=clang CXX=clang++ cmake -S "$here" -B "$build_dir-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVENDRALL_FUZZ=ON -DVENDRALL_BUILD_TESTS=ON -DVENDRALL_BUILD_BENCHMARKS=OFF "${juce_from[@]}" "${fast_build_options[@]}"
      build "$build_dir-fuzz" --target vendrall_fuzz
      "$here/fuzz/run-briefly" "$build_dir-fuzz" "${VENDRALL_FUZZ_RUNS:-300}" "$jobs"
    fi
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
