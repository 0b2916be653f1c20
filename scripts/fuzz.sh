#!/usr/bin/env bash
# Runs each fuzz target (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer; built in the tests' tree, scripts/test_tree.sh)
# on its seed corpus for a bounded time: PELMO_FUZZ_SECONDS each, 6 by
# default (scripts/fuzz_long.sh runs them for ten minutes each). A crash or
# a sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${PELMO_FUZZ_SECONDS:-6}
targets=(playlist settings m3u lyrics opened_playlist state_files media_probe player_commands lyrics_editing)
if [[ -z "${PELMO_FUZZ_BUILT:-}" ]]; then
  ./scripts/test_tree.sh "${targets[@]/#/fuzz_}" >/dev/null
fi
out=build-test/fuzz
bin=build-test/tests/fuzz
mkdir -p "$out"

# One 10 MB line, run once on its own (too large to mutate usefully).
big="$out/ten_megabyte_line"
head -c 10485760 /dev/zero | tr '\0' 'x' > "$big"
"$bin/fuzz_playlist" "$big" 2>/dev/null
"$bin/fuzz_settings" "$big" 2>/dev/null

# Two at a time, one a core: each still gets its whole time.
fuzz() {
  local target=$1 work="$out/corpus-$1"
  mkdir -p "$work"
  "$bin/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/crash-$target-" "$work" "tests/fuzz/corpus/$target" >"$out/fuzz_$target.log" 2>&1
}
report() {
  local target=$1 runs coverage
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$out/fuzz_$target.log" | grep -oE '[0-9]+$' || true)
  coverage=$(grep -oE 'cov: [0-9]+' "$out/fuzz_$target.log" | tail -n 1 || true)
  echo "fuzz_$target: ${runs:-?} runs ($(( ${runs:-0} / seconds )) a second), ${coverage:-cov: ?} in ${seconds} s"
}
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pair=("${targets[@]:i:2}")
  pids=()
  for target in "${pair[@]}"; do
    fuzz "$target" &
    pids+=($!)
  done
  for k in "${!pair[@]}"; do
    wait "${pids[$k]}" || { tail -n 40 "$out/fuzz_${pair[$k]}.log"; exit 1; }
    report "${pair[$k]}"
  done
done
