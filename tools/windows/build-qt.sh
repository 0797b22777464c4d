#!/usr/bin/env bash
# Builds Qt 6.4.2 for 64-bit Windows with MinGW-w64 once and caches it outside
# the clone; later runs find it and print its folder at once.
#   tools/windows/build-qt.sh        prints the Qt folder (the last line of output)
# qtbase comes from Debian's source package; Qt Serial Port and Qt Serial Bus
# from Debian's source packages too when they can be downloaded, else from the
# tarballs in the folder GW_QT_SOURCES names, else from those the repository
# carries in tools/sources. A tarball is used only when its SHA-256 matches
# tools/sources/SHA256SUMS.
# Environment: GW_QT_CACHE (default: the user's cache folder), GW_JOBS,
# GW_QT_SOURCES.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)

qt_version=6.4.2
triple=x86_64-w64-mingw32
gcc_version=$($triple-g++-posix -dumpversion)
# Raise when the modules or features below change: a cache built otherwise
# is then built anew.
recipe=1
key="qt-$qt_version-mingw-w64-x86_64-posix-gcc$gcc_version-r$recipe"
cache=${GW_QT_CACHE:-${XDG_CACHE_HOME:-${HOME:-/var/tmp}/.cache}/marvold-windows}
prefix="$cache/$key"
jobs=${GW_JOBS:-8}
[ "$jobs" -gt 8 ] && jobs=8

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
# One build at a time on a machine; a second caller waits and reuses it.
exec 9>"$cache/$key.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$cache/$key.build"
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"

# A private sources list: the machine's own apt set-up stays as it is.
cat >"$work/apt/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
apt_opts=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache"
          -o APT::Sandbox::User=root -qq)
echo "Qt for Windows: fetching the sources" >&2
apt-get "${apt_opts[@]}" update
src_of() {  # package -> extracted folder, or nothing when it cannot be downloaded
  local pkg=$1 d
  (cd "$work/src" && apt-get "${apt_opts[@]}" source "$pkg" >"$work/src/$pkg.log" 2>&1) || return 0
  d=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n 1)
  [ -n "$d" ] && echo "$d"
}
base=$(src_of qt6-base)
if [ -z "$base" ]; then
  echo "Qt for Windows: Debian's source package qt6-base could not be downloaded:" >&2
  cat "$work/src/qt6-base.log" >&2
  exit 1
fi
sums="$here/tools/sources/SHA256SUMS"
checked_tarball() {  # file -> nothing, or exits when its SHA-256 is not the one recorded
  local file=$1 want got
  want=$(awk -v n="$(basename "$file")" '$2 == n { print $1 }' "$sums")
  if [ -z "$want" ]; then
    echo "Qt for Windows: $file has no SHA-256 in tools/sources/SHA256SUMS" >&2
    exit 1
  fi
  got=$(sha256sum "$file" | cut -d' ' -f1)
  if [ "$got" != "$want" ]; then
    echo "Qt for Windows: $file does not match its SHA-256 in tools/sources/SHA256SUMS" >&2
    echo "  expected $want" >&2
    echo "  found    $got" >&2
    exit 1
  fi
}
module_src() {  # Debian package, tarball name -> source folder
  local pkg=$1 name=$2 d file tarball=
  d=$(src_of "$pkg")
  if [ -n "$d" ]; then echo "$d"; return; fi
  file="$name-everywhere-src-$qt_version.tar.gz"
  if [ -n "${GW_QT_SOURCES:-}" ]; then
    tarball="$GW_QT_SOURCES/$file"
    [ -f "$tarball" ] || {
      echo "Qt for Windows: $pkg cannot be downloaded and GW_QT_SOURCES holds no $name tarball" >&2
      exit 1
    }
  else
    tarball="$here/tools/sources/$file"
    [ -f "$tarball" ] || {
      echo "Qt for Windows: $pkg cannot be downloaded and tools/sources holds no $name tarball" >&2
      exit 1
    }
  fi
  checked_tarball "$tarball"
  echo "Qt for Windows: $pkg from $tarball (SHA-256 checked)" >&2
  tar -xzf "$tarball" -C "$work/src"
  echo "$work/src/$name-everywhere-src-$qt_version"
}
serialport=$(module_src qt6-serialport qtserialport)
serialbus=$(module_src qt6-serialbus qtserialbus)

# The toolchain file goes with the cache, so that the Qt there never points
# into a clone that may be gone.
mkdir -p "$prefix"
cp "$here/tools/windows/mingw-w64-x86_64.cmake" "$prefix/mingw-w64-x86_64.cmake"

start=$(date +%s)
# Only what the programs and their tests use. Debian's tarball lacks wintab
# (tablet events); the windows platform plugin needs direct2d to link, but not
# Direct2D 1.1, and OpenGL to compile (qwindowswindow.cpp in 6.4.2).
echo "Qt for Windows: building qtbase ($jobs jobs)" >&2
cmake -S "$base" -B "$work/qtbase" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
  -DFEATURE_dbus=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF \
  -DFEATURE_jpeg=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d1_1=OFF \
  >"$work/qtbase-configure.log" 2>&1 || { tail -n 40 "$work/qtbase-configure.log" >&2; exit 1; }
nice -n 10 cmake --build "$work/qtbase" --parallel "$jobs" >"$work/qtbase-build.log" 2>&1 \
  || { grep -B2 -A10 -m3 'FAILED\|error:' "$work/qtbase-build.log" >&2; exit 1; }
cmake --install "$work/qtbase" >/dev/null

for m in "$serialport" "$serialbus"; do
  name=$(basename "$m")
  # qt6-serialport-6.4.2 (Debian) or qtserialport-everywhere-src-6.4.2 (tarball): qtserialport
  label=$(echo "$name" | sed -E 's/^qt6-/qt/; s/-(everywhere-src-)?[0-9.]+$//')
  echo "Qt for Windows: building $label" >&2
  cmake -S "$m" -B "$work/$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    >"$work/$name-configure.log" 2>&1 || { tail -n 40 "$work/$name-configure.log" >&2; exit 1; }
  nice -n 10 cmake --build "$work/$name" --parallel "$jobs" >"$work/$name-build.log" 2>&1 \
    || { grep -B2 -A10 -m3 'FAILED\|error:' "$work/$name-build.log" >&2; exit 1; }
  cmake --install "$work/$name" >/dev/null
done

# Licence texts for the zip.
mkdir -p "$prefix/licenses"
cp "$base/LICENSES/LGPL-3.0-only.txt" "$base/LICENSES/GPL-3.0-only.txt" "$prefix/licenses/" 2>/dev/null || true
[ -f "$base/debian/copyright" ] && cp "$base/debian/copyright" "$prefix/licenses/qtbase-debian-copyright.txt"
echo "$(( $(date +%s) - start ))" >"$prefix/.build-seconds"
touch "$prefix/.complete"
rm -rf "$work"
echo "Qt for Windows: built in $(cat "$prefix/.build-seconds") s, cached in $prefix" >&2
echo "$prefix"
