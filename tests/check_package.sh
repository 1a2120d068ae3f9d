#!/usr/bin/env bash
# Builds the Debian package in BUILD_FOLDER with CPack, unpacks it into a
# scratch folder and checks it as a user would get it: the nine programs,
# their man pages and the sound driver, the project's version, the run-time dependencies
# worked out from the binaries, each program run from there on the example
# files (the same outputs as the build's own programs), and lintian, where
# installed, with no errors.
#   tests/check_package.sh BUILD_FOLDER     (exit 77 from the lintian step: skipped)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package: $*"; exit 1; }

(cd "$build" && cpack -G DEB > "$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^project(cps1_asset_tools VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
deb=$build/cps1-asset-tools_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"

expected="./usr/bin/Kelvane ./usr/bin/Osmarek ./usr/bin/TileView ./usr/bin/Wendrel ./usr/bin/SceneCut
./usr/bin/SampleBank ./usr/share/man/man1/SampleBank.1.gz
./usr/share/doc/cps1-asset-tools/changelog.gz ./usr/share/doc/cps1-asset-tools/copyright
./usr/share/man/man1/Kelvane.1.gz ./usr/share/man/man1/Osmarek.1.gz ./usr/share/man/man1/TileView.1.gz
./usr/share/man/man1/Wendrel.1.gz ./usr/share/man/man1/SceneCut.1.gz
./usr/bin/SpriteCut ./usr/share/man/man1/SpriteCut.1.gz
./usr/bin/RomSet ./usr/share/man/man1/RomSet.1.gz
./usr/bin/SongBank ./usr/share/man/man1/SongBank.1.gz
./usr/share/cps1-asset-tools/sound_driver/song_driver.s ./usr/share/cps1-asset-tools/sound_driver/song_driver.bin"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort | tr '\n' ' ')
[ "$files" = "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')" ] || fail "contents are $files"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libpng16-16 zlib1g libzstd1 libpugixml1v5 libsndfile1 libsoxr0 libtomlplusplus3; do
  [[ ", $depends," == *", $library "* ]] || fail "Depends lacks $library: $depends"
done

dpkg-deb -x "$deb" "$scratch/root"
for page in Kelvane Osmarek Wendrel TileView SceneCut SampleBank SpriteCut RomSet SongBank; do
  warnings=$(zcat "$scratch/root/usr/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1) || fail "$page.1.gz does not render"
  [ -z "$warnings" ] || fail "$page.1.gz: $warnings"
done
# The packaged programs make the same ROM set and pictures as the build's.
bash "$root/examples/build_rom_set.sh" "$scratch/root/usr/bin" "$scratch/from_package" > /dev/null
bash "$root/examples/build_rom_set.sh" "$build" "$scratch/from_build" > /dev/null
# The ROM set for MAME is in a folder of its own, ffight/; the title's set
# and its data in title/.
for made in "$scratch"/from_build/* "$scratch"/from_build/ffight/* "$scratch"/from_build/title/* \
  "$scratch"/from_build/title/ffight/*; do
  [ -d "$made" ] && continue
  name=${made#"$scratch"/from_build/}
  cmp -s "$made" "$scratch/from_package/$name" || fail "$name differs"
done
# The docs' pictures are what the example build draws.
for shown in level:example_level scene_page:example_scene_page sprite_frames:example_sprite_frames; do
  cmp -s "$scratch/from_build/${shown%%:*}.png" "$root/docs/${shown#*:}.png" ||
    fail "docs/${shown#*:}.png is not the ${shown%%:*}.png that examples/build_rom_set.sh draws"
done
echo "package: $deb holds the nine programs and their man pages, version $version, Depends: $depends"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" 2>&1 | grep -v "running with root privileges" || true
  lintian --fail-on error "$deb" > /dev/null 2>&1 || fail "lintian found errors"
  echo "lintian: no errors"
else
  echo "lintian: not installed, skipped"
  exit 77
fi
