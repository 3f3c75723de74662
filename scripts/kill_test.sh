#!/usr/bin/env bash
# Kills a program that saves checkpoints and volumes through the saved-settings
# store (tests/engine/store/kill/StoreKillWriter.cpp) at random moments, KILLS
# times, and checks after each kill that the next start reads a committed
# value: the last one the writer reported, or the one in flight, never a torn
# or foreign one, from a file that passes PRAGMA integrity_check.
#
#   scripts/kill_test.sh [KILLS [WRITER]]     (default 1000, build/...)
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-1000}
writer=${2:-build/tests/engine/store/store_kill_writer}
[[ -x $writer ]] || { echo "kill_test: no writer at $writer (build first)" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/shamble-kill-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
dir=$tmp/settings
last=0          # the counter the file must hold (or one more)
failures=0 early=0 commits=0
started=$SECONDS
for ((k = 1; k <= kills; k++)); do
  "$writer" run "$dir" >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  # Up to 40 ms: a kill may fall while the store opens (and rolls back the
  # previous run's journal) or anywhere in the commits after.
  sleep "0.$(printf '%03d' $((RANDOM % 40)))"
  kill -KILL "$pid" 2>/dev/null || true
  status=0
  wait "$pid" 2>/dev/null || status=$?
  if ((status != 137)); then
    echo "kill $k: the writer ended by itself (status $status): $(cat "$tmp/err")"
    failures=$((failures + 1))
  fi
  reported=$(grep -c '^committed ' "$tmp/out" || true)
  commits=$((commits + reported))
  if ((reported == 0)); then
    early=$((early + 1))
  else
    last=$(grep '^committed ' "$tmp/out" | tail -n 1 | cut -d' ' -f2)
  fi
  if got=$("$writer" check "$dir" "$last" 2>"$tmp/err"); then
    last=$got
  else
    echo "kill $k: $got $(cat "$tmp/err")"
    failures=$((failures + 1))
    last=$(echo "$got" | tail -n 1 | grep -E '^[0-9]+$' || echo "$last")
  fi
done
echo "kill_test: $kills kills, $failures failures, $early before the first commit, $commits commits reported, counter at $last, $((SECONDS - started)) s"
((failures == 0))
