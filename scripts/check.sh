#!/usr/bin/env bash
# The sanitizer gate: builds the tree with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (leak checking on), runs every test inside a fresh network
# namespace with only loopback up, then runs each fuzz target for a bounded time from its
# seed corpus. Any sanitizer report, failed test or fuzz crash fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
./scripts/setup.sh

export CC=clang-14 CXX=clang++-14
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
asan_dir="${ASAN_BUILD_DIR:-build-asan}"
fuzz_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
fuzz_seconds="${FUZZ_SECONDS:-15}"
jobs="${JOBS:-$(nproc)}"
san_flags="-fsanitize=address,undefined -fno-omit-frame-pointer"

supp="$root/scripts/sanitizers"
# The build runs programs too (the user guides are typeset by one), so the options hold for
# it as well. Allocation stacks are unwound the fast way, by frame pointers: the slow unwinder
# on every allocation made the suite many times slower. Frames inside Qt and the system
# libraries (built without frame pointers) may then be missing from a stack, but the frame
# that called the allocator is always there, and the leak suppressions key on it.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
# Tests give their waits more room on slow machines.
export CI="${CI:-1}"

cmake -S . -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$san_flags" -DCMAKE_EXE_LINKER_FLAGS="$san_flags" \
  -DAPP_TEST_TIMEOUT_SCALE=3 -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$asan_dir"

if [ "$(id -u)" -eq 0 ]; then
  isolate=(unshare --net --)
else
  isolate=(unshare --map-root-user --net --)
fi
"${isolate[@]}" sh -c 'ip link set lo up && exec ctest --test-dir "$1" --output-on-failure -j "$2"' \
  check "$asan_dir" "$jobs"

# Fuzz regression: every target from its committed corpus for a bounded time.
cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_FUZZERS=ON \
  -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$fuzz_dir" --target fuzzers
"${isolate[@]}" sh -c 'ip link set lo up && exec "$@"' fuzz \
  "$root/fuzz/run.sh" "$fuzz_dir/fuzz/bin" "$fuzz_seconds"
