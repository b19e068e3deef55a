#!/usr/bin/env bash
# Runs every fuzz target in <bin folder> for <seconds> from its committed seed corpus (new
# inputs go to a scratch folder, so the repository stays as it is). A crash, a sanitizer
# report, a time-out or running out of memory fails the run; the failing input is kept in
# the scratch folder and its path printed.
# Usage: fuzz/run.sh <bin folder> <seconds> [extra libFuzzer options...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$1"
seconds="$2"
shift 2
supp="$here/../scripts/sanitizers"
export ASAN_OPTIONS="${FUZZ_ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/fuzz.XXXXXX")"
status=0
for program in "$bin"/fuzz_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  name="$(basename "$program")"
  name="${name#fuzz_}"
  [ -d "$here/corpus/$name" ] || { echo "fuzz: no seed corpus for $name" >&2; status=1; continue; }
  mkdir -p "$scratch/$name"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$scratch/$name/")
  [ -f "$here/dict/$name.dict" ] && options+=(-dict="$here/dict/$name.dict")
  if "$program" "${options[@]}" "$@" "$scratch/$name" "$here/corpus/$name" >"$scratch/$name.log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$scratch/$name.log")"
    echo "fuzz: $name passed: ${runs:-?} inputs, ${rate:-?}/s"
  else
    echo "fuzz: $name FAILED; log and input in $scratch" >&2
    tail -n 40 "$scratch/$name.log" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && rm -rf "$scratch"
exit "$status"
