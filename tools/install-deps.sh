#!/usr/bin/env bash
# The one list of the Debian packages this project needs, and their install.
#   tools/install-deps.sh build   what building the tools and the example needs
#   tools/install-deps.sh test    that, and what every test needs
# Installs those that are missing: as root with apt-get; as anyone else it
# prints the apt-get line to run with sudo and exits 1, before anything is
# built.
set -euo pipefail

build_packages=(
  g++ cmake ninja-build   # compiler and build
  libpng-dev              # PNG pictures (Kelvane, TileView, SceneCut)
  zlib1g-dev libzstd-dev  # compressed Tiled layer data (Osmarek)
  libpugixml-dev          # TMX maps
  nlohmann-json3-dev      # JSON maps
  libtomlplusplus-dev     # RomSet's manifests
  # The example ROM set's start-up program (examples/start.s): the 68000 assembler.
  binutils-m68k-linux-gnu
  # SampleBank: sound files read with libsndfile, resampled with libsoxr.
  libsndfile1-dev libsoxr-dev pkgconf
  # The example's sound program (examples/sound.s) and SongBank's sound
  # driver (sound_driver/): the Z80 assembler.
  binutils-z80
)
test_packages=(
  libgtest-dev            # the test suite
  clang libclang-rt-14-dev  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  strace                  # the fault tests inject failing system calls
  groff-base              # the man pages are checked to render without warnings
  dpkg-dev file           # the Debian package: its dependencies worked out from the binaries
  # The board test runs the example ROM sets in MAME (Debian puts it in /usr/games).
  mame binutils-m68k-linux-gnu
  # SampleBank's fixtures and its measure against sox's ADPCM; speech to measure on.
  sox espeak-ng
  # The symbols tests: a header through gcc and cpp, a dependency file read by make.
  gcc cpp make
  # The command-line cases keep their ROM images compressed (tests/remake_case.sh).
  zstd
  # RomSet's report page, loaded in a headless browser.
  chromium
  # The song board test compares the board's sound with MAME's vgmplay in
  # 1/3-octave bands.
  libfftw3-dev
)

case "${1:-}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: tools/install-deps.sh build|test" >&2
    exit 2
    ;;
esac

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages; install them with:" >&2
  echo "sudo apt-get install --no-install-recommends ${missing[*]}"
  exit 1
fi
echo "Installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
