#!/usr/bin/env bash
# Builds the Windows programs a second time, from nothing and without a
# compiler cache, in BUILD-WINDOWS/again, packs them, and compares the zip
# (and the MSI when there is one) with the first build's byte for byte.
#   tools/windows/reproducible-check.sh BUILD-WINDOWS QT-DIR
# Prints "reproducible: same bytes" or the files that differ; exit 1 then.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "$1" && pwd)
qt=$2
jobs=${GW_JOBS:-$(nproc 2>/dev/null || echo 2)}
again="$win/again"
rm -rf "$again"
mkdir -p "$again"
cd "$here"
CCACHE_DISABLE=1 cmake -S . -B "$again" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/tools/windows/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$qt" -DGW_WINDOWS_QT="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DGW_BUILD_TESTS=OFF >"$again/build.log" 2>&1 || { tail -n 20 "$again/build.log" >&2; exit 1; }
CCACHE_DISABLE=1 nice -n 10 cmake --build "$again" -j"$jobs" >>"$again/build.log" 2>&1 \
  || { grep -A12 -m5 'FAILED\|error:' "$again/build.log" >&2; exit 1; }
tools/windows/package.sh "$again" "$qt" >/dev/null || exit 1
[ -x tools/windows/package-msi.sh ] && [ -n "$(find "$win" -maxdepth 1 -name '*.msi')" ] \
  && { tools/windows/package-msi.sh "$again" >/dev/null || exit 1; }
rc=0
version=$(sed -nE 's/^project\([^ ]+ VERSION ([0-9.]+).*/\1/p' "$here/CMakeLists.txt")
for f in "$win/Marvold-$version-win64.zip" "$win/Marvold-$version-win64.msi"; do
  [ -f "$f" ] || continue
  if cmp -s "$f" "$again/$(basename "$f")"; then
    echo "reproducible: $(basename "$f") has the same bytes"
  else
    rc=1
    echo "reproducible: $(basename "$f") differs"
  fi
done
# Which packed files differ, when a zip does.
if [ "$rc" != 0 ]; then
  (cd "$win/package" && find Marvold-*-win64 -type f | LC_ALL=C sort) | while read -r f; do
    cmp -s "$win/package/$f" "$again/package/$f" || echo "  differs: $f"
  done
fi
exit $rc
