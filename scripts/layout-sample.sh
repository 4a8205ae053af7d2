#!/usr/bin/env bash
# Lays out the sample dispenser under a root folder (the host run and the
# end-to-end tests use it): data/sample as it is, plus generated placeholder
# files. Usage: layout-sample.sh ROOT
# With UI_ARTWORK set to a build's artwork folder (the build makes the same
# placeholders from the same sample), its files are copied instead of made again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=${1:?usage: layout-sample.sh ROOT}
mkdir -p "$root"
cp -r "$top/data/sample/." "$root/"
# Placeholder artwork: built-in images, background, packages, brand images.
if [ -n "${UI_ARTWORK:-}" ] && [ -f "$UI_ARTWORK/stamp" ]; then
  cp -r "$UI_ARTWORK/root/." "$root/"
else
  art=$(mktemp -d)
  python3 "$top/tools/artwork/placeholders.py" "$art" "$top/data/sample"
  cp -r "$art/root/." "$root/"
  rm -rf "$art"
fi
# The licence texts: the default prologue and the libraries' and fonts'
# licences (assembled by the build, or here when there is no build).
cp "$top/licenses/licensesprologuedefault.txt" "$root/usr/zerbix/"
mkdir -p "$root/sources"
if [ -n "${UI_ARTWORK:-}" ] && [ -f "$UI_ARTWORK/licenses.txt" ]; then
  cp "$UI_ARTWORK/licenses.txt" "$root/sources/"
else
  bash "$top/scripts/licenses.sh" "$root/sources/licenses.txt"
fi
python3 "$top/tools/sample/mkflags.py" "$root/usr/zerbix/images/flags"
python3 "$top/tools/sample/mkboard.py" "$root"
# The file-backed framebuffer that the sample's "fb" setting names.
mkdir -p "$root/dev"
: > "$root/dev/fb0"
