#!/usr/bin/env bash
# Configures and builds one flavour of the program into build/<name>.
#   build.sh host      normal build with tests and benchmarks
#   build.sh asan      ASan + UBSan build with tests
#   build.sh fuzz      clang libFuzzer targets under ASan + UBSan
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-host}
dir="$top/build/$kind"
jobs=$(nproc)
case "$kind" in
  host) cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUI_WERROR=ON ;;
  asan) cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DUI_WERROR=ON -DUI_SANITIZE=ON -DUI_BENCH=OFF ;;
  fuzz) CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUI_FUZZ=ON -DUI_TESTS=OFF -DUI_BENCH=OFF ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake --build "$dir" -j "$jobs"
