#!/usr/bin/env bash
# Builds the window and the program with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the widget tests and a few end-to-end
# runs on them, so that memory faults (a use after free at exit, say) fail
# the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/sanitize
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$out" -DPELMO_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$out" -j2 --target test_ui PelmoPlayer >/dev/null
# Qt and fontconfig keep caches for the process's life: leaks are not ours to judge.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
export LC_ALL=C.UTF-8
QT_QPA_PLATFORM=offscreen "$out/tests/test_ui" --gtest_brief=1
PELMO_E2E_ONLY="first_start restores_and_writes sigterm a_track_plays_through start_up_box fifo" \
  python3 tests/e2e/run_e2e.py "$out/PelmoPlayer"
