#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each on its seed corpus for a bounded
# time. A crash or a sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${PELMO_FUZZ_SECONDS:-15}
out=build/fuzz
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc)
core=(src/core/error.cpp src/core/paths.cpp src/playlist/playlist.cpp src/storage/line_file.cpp
      src/storage/playlist_file.cpp src/storage/settings_image.cpp)
clang++ "${flags[@]}" tests/fuzz/fuzz_playlist.cpp "${core[@]}" -o "$out/fuzz_playlist"
clang++ "${flags[@]}" tests/fuzz/fuzz_settings.cpp "${core[@]}" -o "$out/fuzz_settings"

# One 10 MB line, run once on its own (too large to mutate usefully).
big="$out/ten_megabyte_line"
head -c 10485760 /dev/zero | tr '\0' 'x' > "$big"
"$out/fuzz_playlist" "$big"
"$out/fuzz_settings" "$big"

for target in playlist settings; do
  work="$out/corpus-$target"
  mkdir -p "$work"
  "$out/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$out/crash-$target-" "$work" "tests/fuzz/corpus/$target" 2>"$out/fuzz_$target.log" \
    || { tail -n 40 "$out/fuzz_$target.log"; exit 1; }
  grep -E '^(#[0-9]+ *DONE|Done)' "$out/fuzz_$target.log" | tail -n 1 || true
done
