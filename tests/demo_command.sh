#!/usr/bin/env bash
# Runs scripts/demo.sh on an existing build, then pastes the command it prints, as printed, in the
# repository's directory: it must run and give the same slices. Usage: demo_command.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1" build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
SUITE_BUILD_DIR="$build" SUITE_DEMO_OUT="$work/out" "$source_dir/scripts/demo.sh" >"$work/demo.txt"
cat "$work/demo.txt"
command="$(grep -A1 '^reconstructing with this command' "$work/demo.txt" | tail -n 1)"
[ -n "$command" ] || { echo "the demo printed no command"; exit 1; }
mv "$work/out/TG" "$work/first"
mkdir "$work/out/TG"
cd "$source_dir"
bash -c "$command" >"$work/again.txt"
diff <(sed -n '/^layer/,/^slices/p' "$work/demo.txt" | sed '1d;$d') "$work/again.txt"
diff -r "$work/first" "$work/out/TG"
echo "the printed command ran and wrote the same slices"
