#!/usr/bin/env bash
# Assembles licenses.txt, the licence texts shown on the Component Versions
# page: the copyright file of each library package of licenses/packages.txt,
# then the licences of the built-in fonts (licenses/fonts/*.txt).
# Usage: licenses.sh OUT
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: licenses.sh OUT}
tmp="$out.tmp"
: > "$tmp"
section() {
  printf '%s\n' "------------------------------------------------------------" "$1" \
    "------------------------------------------------------------" "" >> "$tmp"
}
while read -r pkg; do
  case "$pkg" in ''|'#'*) continue ;; esac
  file="/usr/share/doc/$pkg/copyright"
  if [ ! -f "$file" ]; then
    echo "licenses.sh: $file is missing" >&2
    exit 1
  fi
  section "$pkg"
  cat "$file" >> "$tmp"
  printf '\n' >> "$tmp"
done < "$top/licenses/packages.txt"
for f in "$top"/licenses/fonts/*.txt; do
  section "Font: $(basename "$f" .txt)"
  cat "$f" >> "$tmp"
  printf '\n' >> "$tmp"
done
mv "$tmp" "$out"
