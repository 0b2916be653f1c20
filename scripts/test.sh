#!/usr/bin/env bash
# Installs what is missing, builds PelmoPlayer with its tests and runs every
# test: the core, the GStreamer device, the window (offscreen), the real
# program under Xvfb, the fuzz targets for a bounded time, and the window
# and the program once more under the address and undefined-behaviour
# sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --test
# Every include keeps to the layers.
python3 scripts/check_layers.py
cmake -S . -B build -DPELMO_TESTS=ON
cmake --build build -j2
export LC_ALL=C.UTF-8
ctest --test-dir build --output-on-failure
./scripts/fuzz.sh
./scripts/sanitize.sh
