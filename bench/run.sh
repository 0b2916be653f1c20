#!/usr/bin/env bash
# Builds PelmoPlayer for speed and prints every benchmark figure, each with
# the floor it is compared against, measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --test
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPELMO_TESTS=OFF -DPELMO_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target bench_core bench_media bench_window bare_window map_probe PelmoPlayer >/dev/null
export LC_ALL=C.UTF-8

display=:77
while [ -e "/tmp/.X${display#:}-lock" ]; do display=":$(( ${display#:} + 1 ))"; done
Xvfb "$display" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
export DISPLAY=$display

echo "== core"
./build-bench/bench/bench_core
echo "== media"
./build-bench/bench/bench_media
echo "== window"
./build-bench/bench/bench_window
echo "== program"
python3 bench/process_bench.py ./build-bench/PelmoPlayer
echo "== playback through a real sound output (PulseAudio null sink)"
python3 bench/playback_bench.py ./build-bench/PelmoPlayer
echo "== gapless playback and key press to first sound (PulseAudio null sink)"
python3 bench/gapless_bench.py ./build-bench/PelmoPlayer
echo "== key press to first sound, many samples of each case (PulseAudio null sink)"
python3 bench/first_sound_bench.py ./build-bench/PelmoPlayer

echo "== how long the window does not answer during large commands (ping probe)"
python3 bench/stall_bench.py ./build-bench/PelmoPlayer
