#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each for a fixed time, one at a time
# and niced (the machine is shared), with memory and time limits per input.
#
#   fuzz.sh [SECONDS] [TARGET...]    default: 600 seconds each, targets xls xlsx ods template rates
#                                    expression
#
# The growing corpus and any finding stay in build-fuzz/ (or $SOLVERA_FUZZ_DIR); a finding is a
# file under findings/TARGET/. Fix it, then copy it to fuzz/regressions/TARGET/: the ordinary
# tests run every file there (tst_fuzzcases).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SOLVERA_FUZZ_DIR:-$root/build-fuzz}
seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(xls xlsx ods template rates expression)

"$root/scripts/setup-deps.sh" fuzz
CC=clang CXX=clang++ SOLVERA_BUILD_DIR="$build" SOLVERA_BUILD_TYPE=RelWithDebInfo \
  "$root/scripts/build.sh" -DSOLVERA_FUZZ=ON -DSOLVERA_WITH_GUI=OFF -DSOLVERA_BUILD_BENCH=OFF

status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"; findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  log="$build/fuzz-$t.log"
  echo "== $t: ${seconds}s"
  # The seeds and the regression cases start the corpus; the fuzzer writes new inputs to the first folder.
  seeds=("$root/fuzz/corpus/$t")
  [ -d "$root/fuzz/regressions/$t" ] && seeds+=("$root/fuzz/regressions/$t")
  dict="$root/fuzz/$t.dict"
  [ -f "$dict" ] || dict="$root/fuzz/xml.dict"
  # Inputs up to 1 MiB: deep enough nesting and long enough runs to reach the readers' limits
  # (a hundred thousand nested spans take 2 MB; the stack of a reader without a limit gives out
  # at a few tens of thousands of levels).
  if ! (cd "$build" && nice -n 10 "./fuzz/fuzz_$t" "$corpus" "${seeds[@]}" \
        -dict="$dict" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -timeout=10 -max_len=1048576 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1); then
    status=1
    echo "   FINDING: see $log and $findings/"
  fi
  grep -E "^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)" "$log" | sed 's/^/   /' || true
  echo "   corpus: $(find "$corpus" -type f | wc -l) files, $(du -sh "$corpus" | cut -f1)"
done
exit $status
