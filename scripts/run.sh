#!/usr/bin/env bash
# Installs what is missing, builds PelmoPlayer and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DPELMO_TESTS=OFF
cmake --build build-release -j2
exec ./build-release/PelmoPlayer
