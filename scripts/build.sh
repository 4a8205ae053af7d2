#!/usr/bin/env bash
# Configures and builds one flavour of the program into build/<name>.
#   build.sh host      normal build with tests and benchmarks
#   build.sh asan      ASan + UBSan build with tests
#   build.sh fuzz      clang libFuzzer targets under ASan + UBSan
#   build.sh armhf     cross build for the 32-bit ARM board with tests (they run
#                      under qemu-user); its C++ generator tools come from the
#                      host build, whose tools are built first when needed
#   build.sh KIND TARGET...  only those targets (scripts/run.sh builds `hostrun`)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-host}
[ $# -gt 0 ] && shift
targets=("$@")
dir="$top/build/$kind"
jobs=$(nproc)

configure_host() {
  cmake -S "$top" -B "$top/build/host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUI_WERROR=ON
}

case "$kind" in
  host) configure_host ;;
  asan) cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUI_WERROR=ON -DUI_SANITIZE=ON -DUI_BENCH=OFF ;;
  fuzz) CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUI_FUZZ=ON -DUI_TESTS=OFF -DUI_BENCH=OFF ;;
  armhf)
    [ -f "$top/build/host/build.ninja" ] || configure_host
    cmake --build "$top/build/host" -j "$jobs" --target hosttools
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUI_WERROR=ON \
      -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-armhf.cmake" -DUI_HOST_TOOLS_DIR="$top/build/host/hosttools" ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake --build "$dir" -j "$jobs" ${targets[@]:+--target "${targets[@]}"}
