#!/usr/bin/env bash
# Set-up, build and run on a fresh Debian machine.
#   tools/build.sh run    install what is missing, build, start the configurator
#   tools/build.sh test   install what is missing, build (with sanitizers), check that the
#                         sources compile for Windows, run every test, then a short fuzz run
#   tools/build.sh package  install what is missing, build the Debian packages into
#                           build-package/packages and check them with lintian
#   tools/build.sh windows  install what is missing, cross-build both programs for
#                           64-bit Windows (Qt for Windows is built once and cached)
#                           and pack build-windows/Marvold-<version>-win64.zip and .msi
# Environment: GW_FUZZ=0 leaves the fuzz run out, GW_WINCHECK=0 the Windows syntax
# check, GW_WINDOWS=0 the Windows build and its tests under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

packages=(cmake g++ make qt6-base-dev qt6-serialport-dev qt6-serialbus-dev zlib1g-dev)
mode=${1:-}
case "$mode" in
  run) ;;
  # The check of the installed files validates them with these; xmllint checks
  # the PLCopen export against its schema.
  # matiec, the strict IEC 61131-3 compiler of the PLC tests, is built from
  # tools/sources with flex, bison and the autotools.
  test) packages+=(desktop-file-utils appstream man-db libxml2-utils flex bison autoconf automake libtool) ;;
  package) packages+=(dpkg-dev lintian) ;;
  windows) ;;
  *) echo "usage: tools/build.sh run|test|package|windows" >&2; exit 2 ;;
esac
windows=0
if [ "$mode" = windows ] || { [ "$mode" = test ] && [ "${GW_WINDOWS:-1}" != 0 ]; }; then
  windows=1
  # The cross compiler, the host Qt tools, Debian's qtbase source, and Wine
  # with a virtual display for the tests.
  # cmark-gfm turns the README into the zip's HTML page, zip packs it the
  # same way each time, wixl builds the MSI.
  packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev qt6-base-dev-tools ninja-build dpkg-dev perl cmark-gfm zip wixl)
  [ "$mode" = test ] && packages+=(wine wine64 xvfb xauth x11-utils)
fi
if [ "$mode" = test ]; then
  # Lets the tests switch on accessibility events under the offscreen platform.
  packages+=(qt6-base-private-dev)
  # The AT-SPI test: a private D-Bus session, the accessibility bus, and an
  # X server for the platform that carries Qt's bridge.
  packages+=(dbus at-spi2-core xvfb xauth)
fi
if [ "$mode" = test ] && [ "${GW_FUZZ:-1}" != 0 ]; then
  packages+=(clang libclang-rt-14-dev)
fi
if [ "$mode" = test ] && [ "${GW_WINCHECK:-1}" != 0 ]; then
  packages+=(g++-mingw-w64-x86-64-posix)
fi

tools/install-packages.sh "${packages[@]}"

jobs=${GW_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ "$mode" = run ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGW_BUILD_TESTS=OFF >/dev/null
  cmake --build build -j"$jobs"
  exec build/bin/Marvold_V19392Uvova
fi

# Cross-builds for Windows and packs the zip (also the tests' Windows programs
# unless $1 is "no-tests"). Prints nothing but its stages and the zip's size.
build_windows() {
  # The folder beside the project holds Qt module sources for CI; without it
  # build-qt.sh takes the tarballs the repository carries in tools/sources.
  if [ -z "${GW_QT_SOURCES:-}" ] && [ -d "$here/../shared/qt-sources" ]; then
    export GW_QT_SOURCES="$here/../shared/qt-sources"
  fi
  local qt tests=ON
  [ "${1:-}" = no-tests ] && tests=OFF
  qt=$(GW_JOBS="$jobs" tools/windows/build-qt.sh | tail -n 1) || return 1
  # A build folder made with another Qt for Windows starts afresh.
  # So does one older than the toolchain file, whose flags it would keep.
  if [ -f build-windows/CMakeCache.txt ] && { ! grep -qxF "GW_WINDOWS_QT:PATH=$qt" build-windows/CMakeCache.txt \
       || [ tools/windows/mingw-w64-x86_64.cmake -nt build-windows/CMakeCache.txt ]; }; then
    rm -rf build-windows/CMakeCache.txt build-windows/CMakeFiles
  fi
  cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/tools/windows/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt" -DGW_WINDOWS_QT="$qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DGW_BUILD_TESTS="$tests" >build-windows/build.log 2>&1 || { tail -n 30 build-windows/build.log >&2; return 1; }
  nice -n 10 cmake --build build-windows -j"$jobs" >>build-windows/build.log 2>&1 \
    || { grep -A12 -m5 'FAILED\|error:' build-windows/build.log >&2; return 1; }
  tools/windows/package.sh build-windows "$qt" && tools/windows/package-msi.sh build-windows
}

if [ "$mode" = windows ]; then
  mkdir -p build-windows
  build_windows no-tests
  exit $?
fi

if [ "$mode" = package ]; then
  # Debian's hardening flags; the programs go to /usr/bin.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  rm -rf build-package/packages build-package/_CPack_Packages
  cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DGW_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
  cmake --build build-package -j"$jobs"
  (cd build-package && cpack -G DEB -B "$here/build-package/packages" >/dev/null)
  rm -rf build-package/packages/_CPack_Packages
  ls -1 build-package/packages/*.deb
  # Errors fail the build; warnings are shown.
  lintian --info build-package/packages/*.deb
  exit 0
fi

# Built once and cached outside the clone (GW_MATIEC_CACHE chooses where).
matiec=$(GW_JOBS="$jobs" tools/build-matiec.sh | tail -n 1) || { echo "matiec could not be built" >&2; exit 1; }
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DGW_SANITIZE=ON -DGW_MATIEC="$matiec" >/dev/null
cmake --build build-test -j"$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
set +e
win_rc=0
if [ "${GW_WINCHECK:-1}" != 0 ]; then
  # The code under Q_OS_WIN is compiled by nothing else here.
  GW_WINCHECK_JOBS=${GW_WINCHECK_JOBS:-$jobs} tools/windows-syntax-check.sh
  win_rc=$?
fi
(cd build-test && ctest --output-on-failure -j"$jobs") 2>&1 | tee build-test/ctest-summary.log
tests_rc=${PIPESTATUS[0]}
wine_rc=0
if [ "$windows" = 1 ]; then
  # The same tests, the command-line modes and whole updates, as Windows
  # programs under Wine.
  mkdir -p build-windows
  if build_windows; then
    tools/windows/wine-tests.sh build-windows build-test
    wine_rc=$?
    # One commit gives the same bytes: built once more from nothing, compared.
    tools/windows/reproducible-check.sh build-windows "$(sed -n 's/^GW_WINDOWS_QT:[A-Z]*=//p' build-windows/CMakeCache.txt)" \
      || wine_rc=1
  else
    echo "Windows build failed (build-windows/build.log); GW_WINDOWS=0 leaves it out" >&2
    wine_rc=1
  fi
fi
fuzz_rc=0
if [ "$tests_rc" -eq 0 ] && [ -x tools/fuzz.sh ] && [ "${GW_FUZZ:-1}" != 0 ]; then
  tools/fuzz.sh short
  fuzz_rc=$?
fi
# The test runner's closing line comes last, after the fuzz run's output.
grep -E 'tests passed|tests failed' build-test/ctest-summary.log | tail -n 1
[ "$win_rc" -eq 0 ] || echo "Windows syntax check failed: a source file does not compile for Windows (see FAIL above, logs in build-windows-syntax/logs)" >&2
[ "$fuzz_rc" -eq 0 ] || echo "fuzzing failed" >&2
[ "$wine_rc" -eq 0 ] || echo "Windows tests under Wine failed (see above, logs in build-windows/wine-tests)" >&2
[ "$tests_rc" -eq 0 ] && [ "$fuzz_rc" -eq 0 ] && [ "$win_rc" -eq 0 ] && [ "$wine_rc" -eq 0 ]
