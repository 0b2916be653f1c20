#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each on its seed corpus for a bounded
# time: PELMO_FUZZ_SECONDS each, 15 by default. A crash or a sanitizer
# report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${PELMO_FUZZ_SECONDS:-15}
out=build/fuzz
cmake -S . -B "$out" -DPELMO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j2 >/dev/null
bin="$out/tests/fuzz"

# One 10 MB line, run once on its own (too large to mutate usefully).
big="$out/ten_megabyte_line"
head -c 10485760 /dev/zero | tr '\0' 'x' > "$big"
"$bin/fuzz_playlist" "$big"
"$bin/fuzz_settings" "$big"

for target in playlist settings; do
  work="$out/corpus-$target"
  mkdir -p "$work"
  "$bin/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$out/crash-$target-" "$work" "tests/fuzz/corpus/$target" 2>"$out/fuzz_$target.log" \
    || { tail -n 40 "$out/fuzz_$target.log"; exit 1; }
  grep -E '^(#[0-9]+ *DONE|Done)' "$out/fuzz_$target.log" | tail -n 1 || true
done
