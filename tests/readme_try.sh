#!/usr/bin/env bash
# Runs the code blocks of the README's "Try every program" section exactly as written, in a fresh
# directory, with the built programs and the sample generators on PATH; fails at the first
# command that fails. Usage: readme_try.sh README.md BIN_DIR TOOLS_DIR
set -euo pipefail
readme="$1" bin="$2" tools="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The lines inside the fenced blocks between the section's heading and the next heading.
awk '/^## /{ inside = ($0 == "## Try every program") ; next }
     inside && /^```/ { fence = !fence; next }
     inside && fence { print }' "$readme" >"$work/try.sh"
[ -s "$work/try.sh" ] || { echo "no commands found in the section"; exit 1; }
echo "commands:"
cat "$work/try.sh"
mkdir "$work/run"
cd "$work/run"
PATH="$bin:$tools:$PATH" bash -euo pipefail -x "$work/try.sh"
