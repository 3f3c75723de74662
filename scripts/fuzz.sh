#!/usr/bin/env bash
# Builds the fuzz configuration (build-fuzz/, clang, libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every fuzz target
# of fuzz/ on a corpus seeded from the bundled assets.
#   scripts/fuzz.sh long   each target for FUZZ_SECONDS (default 300); the
#                          corpus grows in build-fuzz/fuzz-corpus/ from run to run
#   scripts/fuzz.sh ci     each target for FUZZ_RUNS inputs (default 8000) on a
#                          fresh corpus, as .ci/run does
# FUZZ_JOBS targets run at once (default 2); FUZZ_TARGETS="fuzz_scene ..."
# picks some; JOBS compiles at once. A finding (crash, leak, undefined
# behaviour, timeout, out of memory) is kept in build-fuzz/fuzz-findings/ and
# fails the run; each target's output is in build-fuzz/fuzz-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=${1:-long}
case $MODE in
  long | ci) ;;
  *) echo "usage: scripts/fuzz.sh long|ci" >&2; exit 2 ;;
esac
BUILD=${FUZZ_BUILD:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
FUZZ_JOBS=${FUZZ_JOBS:-2}
FUZZ_SECONDS=${FUZZ_SECONDS:-300}
FUZZ_RUNS=${FUZZ_RUNS:-8000}
# Seconds one input may take before it counts as a hang (the sanitizers slow
# a level load down several times).
FUZZ_TIMEOUT=${FUZZ_TIMEOUT:-25}
ALL_TARGETS="fuzz_scene fuzz_template fuzz_resource fuzz_animator fuzz_material fuzz_input fuzz_navmesh fuzz_settings_db"
TARGETS=${FUZZ_TARGETS:-$ALL_TARGETS}

bash scripts/setup.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHAMBLE_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ ${EXTRA_CMAKE_FLAGS:-}
cmake --build "$BUILD" --target fuzz_all -j "$JOBS"

seeds=$BUILD/fuzz-seeds
rm -rf "$seeds"
"$BUILD/fuzz/fuzz_seeds" "$seeds"
for t in $ALL_TARGETS; do
  mkdir -p "$seeds/$t"
  if [ -d "fuzz/seeds/$t" ]; then cp fuzz/seeds/$t/* "$seeds/$t/"; fi
done
if [ "$MODE" = ci ]; then
  corpus=$BUILD/fuzz-ci-corpus
  rm -rf "$corpus"
else
  corpus=$BUILD/fuzz-corpus
fi
mkdir -p "$BUILD/fuzz-findings" "$BUILD/fuzz-logs"
# The targets' scratch assets and files, in memory where the machine has it.
SHAMBLE_FUZZ_SCRATCH=$(mktemp -d /dev/shm/shamble-fuzz-run-XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$SHAMBLE_FUZZ_SCRATCH"' EXIT
export SHAMBLE_FUZZ_SCRATCH

run_one() {
  local t=$1 log=$BUILD/fuzz-logs/$1.log dict=()
  mkdir -p "$corpus/$t"
  case $t in fuzz_navmesh | fuzz_settings_db) ;; *) dict=(-dict=fuzz/json.dict) ;; esac
  local budget=(-max_total_time="$FUZZ_SECONDS")
  # A fixed seed: the same build mutates the same way, so a CI run repeats.
  if [ "$MODE" = ci ]; then budget=(-runs="$FUZZ_RUNS" -seed=1); fi
  local rc=0
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$BUILD/fuzz/$t" "${dict[@]}" "${budget[@]}" -timeout="$FUZZ_TIMEOUT" -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$BUILD/fuzz-findings/$t-" "$corpus/$t" "$seeds/$t" >"$log" 2>&1 || rc=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    echo "fuzz: $t: ${runs:-?} inputs, no finding"
  else
    echo "fuzz: $t: FINDING after ${runs:-?} inputs (exit $rc); see $log"
    grep -m3 -E "ERROR: |runtime error|SUMMARY" "$log" | sed 's/^/fuzz:   /' || true
  fi
  return $rc
}
export -f run_one
export BUILD MODE FUZZ_SECONDS FUZZ_RUNS FUZZ_TIMEOUT corpus seeds
echo "fuzz: $MODE run of: $TARGETS ($FUZZ_JOBS at once)"
start=$SECONDS
status=0
printf '%s\n' $TARGETS | xargs -P "$FUZZ_JOBS" -I{} bash -c 'run_one {}' || status=1
echo "fuzz: done in $((SECONDS - start)) s"
exit $status
