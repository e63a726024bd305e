#!/usr/bin/env bash
# Installs the Debian packages the project builds and runs with. Idempotent: apt-get runs only
# when a package is missing, and `apt-get update` only then too.
set -euo pipefail

packages=(
  build-essential cmake ninja-build g++ clang pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libssl-dev libpng-dev libjpeg-dev libgif-dev libbz2-dev libfreetype-dev
  libogg-dev libvorbisidec-dev vorbis-tools libjson-c-dev libzip-dev libsdl2-dev libcurl4-openssl-dev
  libbox2d-dev libegl-dev libgl-dev libopengl-dev libegl-mesa0 libgl1-mesa-dri
  # A real TrueType font for the font tests and benchmarks and the game's English texts (DejaVu
  # Sans, "dat1"), and a CJK font for its Chinese texts (WenQuanYi Micro Hei, "dat2").
  fonts-dejavu-core fonts-wqy-microhei
  # xdg-open, with which the runner opens addresses in the user's browser (url_open: the game's
  # contact entry).
  xdg-utils
  # The C library's symbols, so that the tests' leak checker can name the loader's own blocks
  # (tests/lsan.supp suppresses them by name).
  libc6-dbg
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# As root the packages install directly; otherwise through sudo, which is handed the
# non-interactive setting explicitly (sudo does not pass the environment on).
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: these Debian packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
