#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: packages already present are skipped by apt-get.
set -euo pipefail

PACKAGES=(
  # toolchain and build
  build-essential g++ cmake ninja-build ccache pkg-config python3 git clang-format-14 lld
  # the fuzz preset's compiler and its fuzzing runtime
  clang libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libsparsehash-dev libtbb-dev libchipmunk-dev
  libglu1-mesa-dev libopenal-dev libbullet-dev
  # the URL loading benchmark's baseline, for the benchmarks only
  libcurl4-openssl-dev
  # the start-up profile behind the player's function order (scripts/startup-order.py)
  valgrind
  # the strongest rivals beside the baselines, for the benchmarks only
  libabsl-dev libboost-dev libmimalloc-dev libsimdjson-dev libspng-dev
  # libraries the engine calls
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev libmbedtls-dev rapidjson-dev
  liblz4-dev lzma-dev liblzma-dev libvpx-dev libwebm-dev libogg-dev libvorbis-dev
  libpolyclipping-dev libstb-dev libastcenc-dev libprotobuf-c-dev protobuf-c-compiler libgc-dev libdw-dev
  # graphics on the software rasteriser, and fonts
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri fonts-dejavu-core libfontconfig-dev
  # the desktop window, input and sound, and the window tests' X server, client library, window
  # manager (full screen) and tools
  libsdl2-dev libx11-dev xvfb xauth evilwm xdotool imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

stamp="${1:-}"
if [ -n "$stamp" ]; then mkdir -p "$(dirname "$stamp")" && touch "$stamp"; fi
echo "dependencies installed"
