#!/usr/bin/env bash
# Fails on an #include that runs against the layer order of the libraries
# (README, "Layers"): a module may include itself and the modules it depends
# on, directly or through others, never one above it. Tests under tests/X
# may include what X may (tests/integration, bench/ and fuzz/ may include every
# library). Prints each offending file:line and exits 1.
# Bash, grep and sed only: a fresh CI machine may have nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each module and the modules it depends on directly, lowest first. The
# engine's own order comes from its CMake dependencies; above it the order is
# one line: framework, combat, enemies, game, devtools, app. The window
# (engine/gfx) draws the engine's data and is used by app alone, so that
# nothing the headless game runs depends on a display.
declare -A DEPS=(
  [engine/core]=""
  [engine/data]="engine/core"
  [engine/routines]="engine/core"
  [engine/tween]="engine/core"
  [engine/store]="engine/core"
  [engine/physics]="engine/core engine/data"
  [engine/render]="engine/core engine/data"
  [engine/scene]="engine/core engine/data"
  [engine/pool]="engine/core engine/data"
  [engine/path]="engine/core engine/data"
  [engine/anim]="engine/core engine/data"
  [engine/audio]="engine/core engine/data engine/store"
  [engine/nav]="engine/core engine/data engine/physics"
  [engine/fx]="engine/core engine/data engine/physics engine/render"
  [engine/xr]="engine/core engine/data engine/render"
  [engine/ui]="engine/core engine/data engine/render engine/tween engine/xr"
  [engine/gfx]="engine/core engine/data engine/render engine/physics engine/fx engine/xr engine/ui"
  [framework]="engine/core engine/data engine/physics engine/pool engine/ui engine/audio"
  [combat]="framework engine/routines engine/fx engine/nav engine/anim"
  [enemies]="combat engine/anim"
  [game]="enemies engine/scene engine/path"
  [devtools]="game"
  [app]="devtools engine/gfx"
)

# ALLOWED[m]: m and everything below it, as " a b c " for substring tests.
declare -A ALLOWED=()
closure() {
  local m=$1 d
  [[ -n ${ALLOWED[$m]+x} ]] && return
  local acc=" $m "
  for d in ${DEPS[$m]}; do
    closure "$d"
    acc+="${ALLOWED[$d]} "
  done
  ALLOWED[$m]="$acc"
}
for m in "${!DEPS[@]}"; do closure "$m"; done
ALLOWED[the engine]=""
for m in "${!DEPS[@]}"; do [[ $m == engine/* ]] && ALLOWED[the engine]+=" $m "; done

# The module a path (without a leading tests/) belongs to, or nothing.
module_of() {
  local p=$1
  case $p in
    engine/*/*) p=${p#engine/}; echo "engine/${p%%/*}" ;;
    framework/* | combat/* | enemies/* | game/* | devtools/* | app/*) echo "${p%%/*}" ;;
  esac
}

status=0
check_tree() {  # check_tree <module> <folder>...
  local owner=$1 file line target
  shift
  while IFS=: read -r file line target; do
    target=$(module_of "$target")
    [[ -z $target ]] && continue  # a system or test-support header
    if [[ ${ALLOWED[$owner]} != *" $target "* ]]; then
      echo "$file:$line: $owner may not include $target (not below it in the layer order)"
      status=1
    fi
  done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$@" |
           sed -E 's/^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*)[">].*/\1:\2:\3/')
}

for m in "${!DEPS[@]}"; do
  [[ -d $m ]] || { echo "scripts/check_layers.sh: module folder $m is missing"; status=1; continue; }
  check_tree "$m" "$m"
  if [[ -d tests/$m ]]; then
    if [[ $m == engine/* ]]; then check_tree "the engine" "tests/$m"; else check_tree "$m" "tests/$m"; fi
  fi
done
# Every engine module is in the table, so a new one cannot go unchecked.
for d in engine/*/; do
  d=${d%/}
  [[ -n ${DEPS[$d]+x} ]] || { echo "scripts/check_layers.sh: $d has no place in the layer table"; status=1; }
done
# The shared test fixtures serve every layer, so they include the engine only;
# the test main is the exception: like the program, it registers the types of
# every module a test program links (each include guarded by what it links).
support_files=()
while IFS= read -r f; do support_files+=("$f"); done < <(find tests/support -type f ! -name TestMain.cpp | sort)
check_tree "the engine" "${support_files[@]}"
check_tree devtools tests/support/TestMain.cpp
check_tree app tests/integration bench fuzz

if [[ $status -ne 0 ]]; then
  echo "layer check failed: move what the lower module needs into a contract below it (framework/ for the subsystems)"
else
  echo "layer check passed"
fi
exit $status
