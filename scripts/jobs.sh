#!/usr/bin/env bash
# How many jobs a build or a test run takes on this machine: every core but
# two (two cores stay usable for the person at it), at least two; a build
# (`jobs.sh build`) also at most one per 1.5 GB of free memory, which a
# sanitized compile may take.
set -euo pipefail
cores=$(nproc)
jobs=$(( cores > 4 ? cores - 2 : 2 ))
if [[ "${1:-}" == build ]]; then
  free_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
  by_memory=$(( free_kb / 1500000 ))
  (( by_memory < jobs )) && jobs=$by_memory
  (( jobs < 2 )) && jobs=2
fi
echo "$jobs"
