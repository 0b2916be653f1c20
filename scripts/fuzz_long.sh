#!/usr/bin/env bash
# A deeper fuzz run before a release: every target for ten minutes (or
# PELMO_FUZZ_SECONDS), keeping what the short runs found in build-test/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
PELMO_FUZZ_SECONDS=${PELMO_FUZZ_SECONDS:-600} exec ./scripts/fuzz.sh
