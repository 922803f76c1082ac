#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (with --fuzz: also clang and
# its libFuzzer runtime for fuzz.sh). As root it installs what is missing; otherwise it
# prints the command to run and stops.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev
  libcli11-dev nlohmann-json3-dev
  libsqlite3-dev sqlite3
  python3 time
  # The programs' allocator (sanitizer builds keep their own).
  libjemalloc-dev
  # Compressed backups: the XPRESS (LZ77 + Huffman) decoder and, for the tests' writer, encoder.
  libwim-dev
  # The window: Qt Widgets, its SVG pictures, and a display server for screenshots.
  qt6-base-dev qt6-svg-dev libqt6svg6 fonts-dejavu-core
  xvfb xauth imagemagick
)
if [[ "${1:-}" == "--fuzz" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
else
  echo "Missing packages. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
