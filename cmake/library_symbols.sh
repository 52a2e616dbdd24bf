#!/bin/sh
# library_symbols.sh NM LIBRARY OUTPUT
#
# Writes what a program linked against the shared LIBRARY depends on: the symbols it defines with
# strong binding, by name and kind (and size, for data, whose size a program's copy takes), sorted.
# Weak symbols (inline functions, templates, vtables, inline variables) are left out: a program
# that uses one defines its own copy, or gets it from a header whose change rebuilds the program
# anyway. OUTPUT keeps its time when the list is unchanged, so that the build relinks nothing else.
set -eu
"$1" --dynamic --defined-only --format=posix "$2" |
  LC_ALL=C awk '$2 !~ /^[WwVvu]$/ { print $1, $2, ($2 ~ /^[BbDdGgRrSs]$/ ? $4 : "") }' |
  LC_ALL=C sort >"$3.new"
if cmp -s "$3.new" "$3"; then
  rm "$3.new"
else
  mv "$3.new" "$3"
fi
