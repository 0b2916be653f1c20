#!/usr/bin/env bash
# Configures and builds the one tree every test runs from (build-test):
# clang with AddressSanitizer and UndefinedBehaviorSanitizer, the layers the
# fuzz targets drive also with libFuzzer's coverage, so that each source is
# compiled once for the tests, the program under test and the fuzz targets.
# The arguments are the targets to build (all but the benchmarks when none).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-test -DCMAKE_CXX_COMPILER=clang++ -DPELMO_TESTS=ON -DPELMO_FUZZ=ON -DPELMO_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build-test -j"$(./scripts/jobs.sh build)" "${targets[@]}"
