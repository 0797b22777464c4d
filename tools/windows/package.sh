#!/usr/bin/env bash
# Packs the Windows programs of a cross build into a zip a user unpacks and
# starts: both programs side by side, the Qt DLLs and plugins they load, the
# MinGW runtime, stripped; the README as HTML with the documents it links
# to, and the licence texts; the workspace folders.
#   tools/windows/package.sh BUILD-DIR QT-DIR
# Prints the zip's path and size.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
qt=$2
triple=x86_64-w64-mingw32

version=$(sed -nE 's/^project\([^ ]+ VERSION ([0-9.]+).*/\1/p' "$here/CMakeLists.txt")
name="Marvold-$version-win64"
stage="$build/package/$name"
rm -rf "$build/package" "$build/$name.zip"
mkdir -p "$stage"

cp "$build/bin/Marvold_V19392Uvova.exe" "$build/bin/Ser_40918_Update.exe" "$stage/"
# The console companions: in cmd.exe and PowerShell the command line waits.
cp "$build/bin/Marvold_V19392Uvova.com" "$build/bin/Ser_40918_Update.com" "$stage/"
# What the programs load: the libraries they import, and the plugins Qt
# loads by name (windeployqt would copy the same).
for m in Core Gui Widgets Network SerialPort SerialBus; do
  cp "$qt/bin/Qt6$m.dll" "$stage/"
done
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qgif.dll imageformats/qico.dll)
for p in "$qt"/plugins/canbus/*.dll; do plugins+=("canbus/$(basename "$p")"); done
for p in "${plugins[@]}"; do
  mkdir -p "$stage/$(dirname "$p")"
  cp "$qt/plugins/$p" "$stage/$p"
done
runtime_dir=$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")
cp "$runtime_dir/libstdc++-6.dll" "$runtime_dir/libgcc_s_seh-1.dll" "$stage/"
cp "$($triple-g++-posix -print-file-name=libwinpthread-1.dll)" "$stage/" 2>/dev/null \
  || cp "/usr/$triple/lib/libwinpthread-1.dll" "$stage/"
find "$stage" -name '*.exe' -o -name '*.com' -o -name '*.dll' | while read -r f; do
  $triple-strip --strip-unneeded "$f"
  # strip writes the time into the PE header (and a checksum over it): one
  # commit gives one file with no time and the checksum of that.
  perl -e '
    open(my $f, "+<:raw", $ARGV[0]) or die "$ARGV[0]: $!";
    local $/; my $d = <$f>;
    my $pe = unpack("V", substr($d, 0x3C, 4));
    substr($d, $pe + 8, 4) = "\0\0\0\0";
    my $sumAt = $pe + 24 + 64;
    substr($d, $sumAt, 4) = "\0\0\0\0";
    my $padded = $d . ("\0" x (length($d) % 2));
    my $sum = 0;
    for my $w (unpack("v*", $padded)) { $sum += $w; $sum = ($sum & 0xFFFF) + ($sum >> 16); }
    $sum = ($sum + length($d)) & 0xFFFFFFFF;
    substr($d, $sumAt, 4) = pack("V", $sum);
    seek($f, 0, 0) or die; print $f $d or die; close($f) or die' "$f"
done

# The configurator keeps its workspace beside itself when it may write there.
mkdir -p "$stage/MASTER" "$stage/PROJECTS"
# The README and the documents it links to, as pages a double click opens.
mkdir -p "$stage/docs/screenshots"
"$here/tools/windows/readme-html.sh" "$here/README.md" "$stage/README.html" "Marvold $version"
for d in "$here"/docs/*.md; do
  "$here/tools/windows/readme-html.sh" "$d" "$stage/docs/$(basename "$d" .md).html" "Marvold $version: $(basename "$d" .md)"
done
cp "$here"/docs/screenshots/*.png "$stage/docs/screenshots/"
mkdir -p "$stage/LICENSES"
cp "$here/packaging/copyright" "$stage/LICENSES/Marvold-copyright.txt"
for f in "$qt"/licenses/*; do cp "$f" "$stage/LICENSES/Qt-$(basename "$f")"; done
# The MinGW runtime: libstdc++ and libgcc (GPL with the GCC Runtime Library
# Exception) and winpthreads, as Debian ships their terms.
for d in gcc-mingw-w64-base mingw-w64-common; do
  [ -f "/usr/share/doc/$d/copyright" ] && cp "/usr/share/doc/$d/copyright" "$stage/LICENSES/MinGW-$d-copyright.txt"
done
# zlib, linked into the programs (its licence asks for its notice).
[ -f /usr/share/doc/libz-mingw-w64-dev/copyright ] && cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/LICENSES/zlib-copyright.txt"
[ -f /usr/share/common-licenses/GPL-3 ] && cp /usr/share/common-licenses/GPL-3 "$stage/LICENSES/GPL-3.0.txt"
[ -f /usr/share/common-licenses/LGPL-3 ] && cp /usr/share/common-licenses/LGPL-3 "$stage/LICENSES/LGPL-3.0.txt"

# The same bytes from one commit: every entry in one order, with the time of
# SOURCE_DATE_EPOCH (else the commit's) and the same modes.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)}
find "$stage" -exec touch -h -d "@$epoch" {} +
chmod -R u=rwX,go=rX "$stage"
# zip -X: no owner, no access or change time.
(cd "$build/package" && { find "$name" -type f; find "$name" -type d -empty; } | LC_ALL=C sort \
  | TZ=UTC zip -q -X -@ "$build/$name.zip")
size=$(stat -c %s "$build/$name.zip")
unpacked=$(du -sb "$stage" | cut -f1)
awk -v z="$1/$name.zip" -v s="$size" -v u="$unpacked" \
  'BEGIN { printf "%s: %d bytes (%.1f MB), %.1f MB unpacked\n", z, s, s / 1e6, u / 1e6 }'
