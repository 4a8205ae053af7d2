#!/usr/bin/env bash
# Builds everything and runs every test: the host build, the sanitizer build,
# the fuzz targets for a short fixed time each, and the other stages listed in
# scripts/test.d/ (run in name order). Exits non-zero on the first failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
jobs=$(nproc)
fuzz_seconds=${UI_FUZZ_SECONDS:-5}

echo "== host build"
bash scripts/build.sh host
echo "== host tests"
(cd build/host && ctest --output-on-failure -j "$jobs" --timeout 300)

echo "== sanitizer build"
bash scripts/build.sh asan
echo "== sanitizer tests"
(cd build/asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -j "$jobs" --timeout 600)

if ls fuzz/*_fuzz.cpp >/dev/null 2>&1; then
  echo "== fuzz targets"
  bash scripts/build.sh fuzz
  for f in build/fuzz/*_fuzz; do
    name=$(basename "$f")
    corpus="fuzz/corpus/${name%_fuzz}"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    # The XML and data-log targets take inputs large enough for faults that
    # grow with the document's size.
    extra=()
    case "${name%_fuzz}" in
      xml | settingsxml | securityxml | confxml | localexml | manifest | syscfgsystem | archivedir | package | dloglink)
        extra=(-max_len=65536) ;;
    esac
    echo "-- $name (${fuzz_seconds}s)"
    ASAN_OPTIONS=detect_leaks=0 "$f" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=0 ${extra[@]+"${extra[@]}"} "$work" > "build/fuzz/$name.log" 2>&1 || { tail -50 "build/fuzz/$name.log"; exit 1; }
    rm -rf "$work"
  done
fi

for stage in scripts/test.d/*.sh; do
  [ -f "$stage" ] || continue
  echo "== $(basename "$stage" .sh)"
  bash "$stage"
done
echo "== all stages passed"
