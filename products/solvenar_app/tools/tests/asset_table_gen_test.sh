#!/usr/bin/env bash
# The embedded file table is rebuilt exactly when the front end's content changes: the assembly
# file, whose object takes the streams in through .incbin, differs when one file's bytes do (with
# the same names and sizes), and is left untouched when nothing changed.
# Usage: asset_table_gen_test.sh PATH/TO/asset_table_gen
set -euo pipefail
gen="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/asset-table-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dist/assets"

build() {
  printf '%s' "$1" >"$work/dist/index.html"
  printf 'body{}' >"$work/dist/assets/app.css"
  "$gen" "$work/out" "$work/dist" "$work/dist/index.html" "$work/dist/assets/app.css"
}

fail() { echo "FAIL $*"; exit 1; }

build '<p>one</p>'
cp -p "$work/out/asset_table.S" "$work/first.S"
sleep 1
build '<p>one</p>'
cmp -s "$work/first.S" "$work/out/asset_table.S" || fail "the same files gave another assembly file"
[ "$work/out/asset_table.S" -nt "$work/first.S" ] && fail "the same files rewrote the assembly file"
build '<p>two</p>'
cmp -s "$work/first.S" "$work/out/asset_table.S" && fail "new bytes in index.html left the assembly file as it was"
echo "ok"
