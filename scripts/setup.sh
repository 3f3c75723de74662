#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when all are present.
# clang, its runtime libraries (libFuzzer, the sanitizers) and llvm-14 (the
# symbolizer for readable stacks) are for the fuzz build (make fuzz).
set -euo pipefail
PACKAGES=(
  cmake g++ make pkg-config lld
  clang libclang-rt-14-dev llvm-14
  libbullet-dev librecast-dev libsqlite3-dev nlohmann-json3-dev libglm-dev libfmt-dev
  libboost-dev libgtest-dev libgmock-dev libbenchmark-dev
  # The window (engine/gfx), its overlay and screenshots; Xvfb and Mesa's
  # software OpenGL run the window tests on machines without a display.
  libsdl2-dev libepoxy-dev libimgui-dev libstb-dev xvfb xauth libgl1-mesa-dri fonts-dejavu-core
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}"
