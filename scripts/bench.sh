#!/bin/sh
# Runs every benchmark program that the bench preset built, in a scratch directory (the library writes its files
# into the working directory).
set -e
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
for program in "$build"/bench/bench_*; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" --benchmark_counters_tabular=true --benchmark_color=false
done
