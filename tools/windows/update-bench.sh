#!/usr/bin/env bash
# Times a whole update (firmware and bank.bin written and read back) at the
# line rate of 115200 baud against the boot loader simulator, once with the
# Linux updater on the pseudo-terminal and once with the Windows updater under
# Wine through a COM port, and prints both.
#   tools/windows/update-bench.sh BUILD-WINDOWS BUILD-LINUX
# Needs the Wine prefix the Wine tests made (tools/windows/wine-tests.sh).
# A failed run says so, with the updater's last line.
# Environment: GW_BENCH_SIM_OPTIONS, more options for bootsim ("--slice 100"
# for the USB-adapter mode, every reply in two pieces).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "$1" && pwd)
lin=$(cd "$2" && pwd)
qt=$(sed -n 's/^GW_WINDOWS_QT:[A-Z]*=//p' "$win/CMakeCache.txt")
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPREFIX="$win/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread=$(dirname "$(readlink -f "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")")
export WINEPATH="$(winpath "$qt/bin");$(winpath "$runtime");$(winpath "$pthread")"
export WINEQT_QPA_PLATFORM=offscreen QT_QPA_PLATFORM=offscreen
[ -f "$WINEPREFIX/system.reg" ] || { echo "update-bench: run tools/windows/wine-tests.sh first" >&2; exit 1; }

d=$(mktemp -d)
trap 'rm -rf "$d"; rm -f "$WINEPREFIX/dosdevices/com7"' EXIT
mkdir -p "$d/MASTER" "$d/PROJECTS/Plant 1/bin"
# Random test firmware of a typical size; never for a real device.
head -c 40000 /dev/urandom >"$d/MASTER/sim40918.sim"
cp "$here/tests/data/outputs/bank.bin" "$d/PROJECTS/Plant 1/bin/bank.bin"

one() {  # label, command...
  local label=$1 start end
  shift
  "$lin/bin/bootsim" --link "$d/sim" ${GW_BENCH_SIM_OPTIONS:-} >"$d/sim.out" 2>"$d/sim.err" &
  local sim=$!
  for _ in $(seq 100); do grep -q "bootsim: ready" "$d/sim.out" && break; sleep 0.1; done
  ln -sfn "$d/sim" "$WINEPREFIX/dosdevices/com7"
  start=$(date +%s.%N)
  (cd "$d" && "$@" >"$d/status.txt" 2>"$d/stderr.txt") || true
  end=$(date +%s.%N)
  kill $sim
  wait $sim 2>/dev/null || true
  if ! tr -d '\r' <"$d/status.txt" | grep -qx "PROJECT: OK"; then
    printf '%-28s failed: %s (%s)\n' "$label" "$(tr -d '\r' <"$d/status.txt" | grep -v Progress | tail -n 1)" \
      "$(tail -n 1 "$d/sim.err")"
    return
  fi
  # Both images cross the line twice (written, read back).
  awk -v l="$label" -v s="$start" -v e="$end" -v b="$(( 2 * (40000 + bank) ))" \
    'BEGIN { printf "%-28s %6.1f s  %5.2f kB/s of image data (the line carries 11.52 kB/s)\n", l, e - s, b / (e - s) / 1000 }'
}
wineserver -w
bank=$(stat -c %s "$d/PROJECTS/Plant 1/bin/bank.bin")
echo "whole update at 115200 baud (40000 bytes of firmware, $bank bytes of bank.bin):"
one "Linux updater" "$lin/bin/Ser_40918_Update" "$d/sim" FW FR PW PR MASTER/sim40918.sim "PROJECTS/Plant 1/bin/" --exit-when-done
one "Windows updater under Wine" wine "$win/bin/Ser_40918_Update.exe" COM7 FW FR PW PR 'MASTER\sim40918.sim' 'PROJECTS\Plant 1\bin\' --exit-when-done
