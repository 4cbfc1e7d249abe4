#!/bin/sh
# Runs every benchmark program that the bench preset built, in a scratch directory (the library writes its files
# into the working directory), then the Python benchmark where the module was built.
set -e
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
for program in "$build"/bench/bench_*; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" --benchmark_counters_tabular=true --benchmark_color=false
done
if [ -d "$build/python/stavewright" ]; then
    echo "== bench_score.py"
    python="$(sed -n 's/^_Python_EXECUTABLE:INTERNAL=//p' "$build/CMakeCache.txt")"
    PYTHONPATH="$build/python" "${python:-python3}" "$src/bench/bench_score.py"
fi
