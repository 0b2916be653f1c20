#!/usr/bin/env bash
# Installs what is missing, builds PelmoPlayer with its tests once (one
# sanitized clang tree, scripts/test_tree.sh) and runs every test on it:
# the core, the GStreamer device, the window (offscreen), the real program
# under Xvfb, all under the address and undefined-behaviour sanitizers, and
# then the fuzz targets for a bounded time. The benchmarks are not built
# here (bench/run.sh builds and runs them).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --test
# Every include keeps to the layers.
python3 scripts/check_layers.py
./scripts/test_tree.sh
# Qt and fontconfig keep caches for the process's life: leaks are not ours to judge.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
export LC_ALL=C.UTF-8
# A GStreamer or GLib critical is a fault: it ends the test that meets it.
export G_DEBUG=fatal-criticals
# The fuzz targets run also when a test failed; the worse status is the run's.
status=0
ctest --test-dir build-test --output-on-failure -j"$(./scripts/jobs.sh)" || status=$?
fuzzed=0
PELMO_FUZZ_BUILT=1 ./scripts/fuzz.sh || fuzzed=$?
exit $(( status > fuzzed ? status : fuzzed ))
