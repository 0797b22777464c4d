#!/usr/bin/env bash
# Builds matiec (an IEC 61131-3 compiler, structured text to C) from the
# archive in tools/sources once and caches it outside the clone; later runs
# find it and print its folder at once. The PLC tests compile the generated
# code with it; it is a test tool, never shipped.
#   tools/build-matiec.sh        prints the folder holding iec2c and lib/ (the last line)
# Environment: GW_MATIEC_CACHE (default: the user's cache folder), GW_JOBS.
# Needs flex, bison, autoconf, automake, libtool and g++.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

archive="$here/tools/sources/matiec-6bb2c33.tar.gz"
sum=$(grep ' matiec-6bb2c33.tar.gz$' "$here/tools/sources/SHA256SUMS" | cut -d' ' -f1)
[ -n "$sum" ] || { echo "matiec: no checksum in tools/sources/SHA256SUMS" >&2; exit 1; }
echo "$sum  $archive" | sha256sum -c --quiet - >&2 || { echo "matiec: $archive does not match its checksum" >&2; exit 1; }

cache=${GW_MATIEC_CACHE:-${XDG_CACHE_HOME:-${HOME:-/var/tmp}/.cache}/marvold-matiec}
prefix="$cache/${sum:0:16}"
jobs=${GW_JOBS:-4}
[ "$jobs" -gt 8 ] && jobs=8

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
mkdir -p "$cache"
# One build at a time on a machine; a second caller waits and reuses it.
exec 9>"$cache/${sum:0:16}.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$cache/${sum:0:16}.build"
rm -rf "$work" "$prefix"
mkdir -p "$work"
tar -xzf "$archive" -C "$work"
echo "matiec: building (log in $work/build.log)" >&2
(
  cd "$work/matiec"
  autoreconf -i
  ./configure
  make -j"$jobs"
) >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; exit 1; }
mkdir -p "$prefix"
cp "$work/matiec/iec2c" "$prefix/"
cp -r "$work/matiec/lib" "$prefix/lib"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
