#!/bin/sh
# Runs every fuzz target of a fuzz build (cmake --preset fuzz) for RUNS executions, one target after another,
# starting from its corpus tests/fuzz/corpus/<target>; then merges the inputs that add coverage back into that
# corpus (libFuzzer's -merge=1 into an empty directory, so that the corpus grows but stays small). Inputs named
# regression-* stay in the corpus whatever the merge keeps: they once made a target fail.
# Prints per target the executions and the coverage libFuzzer reports. A crash, a sanitizer report or a hang
# stops the run with libFuzzer's report; the input is kept under <build>/fuzz-run/<target>/artifacts.
# Usage: scripts/fuzz.sh <build dir> [runs] [targets]
set -e
build=$(cd "$1" && pwd)
runs=${2:-1000000}
source=$(cd "$(dirname "$0")/.." && pwd)
targets=${3:-library_calls counterpoint_dialogue palmcanon_dialogue palmcanon_score_dialogue native_conversion service_conversation}

for target in $targets; do
    program=$build/tests/fuzz/$target
    corpus=$source/tests/fuzz/corpus/$target
    work=$build/fuzz-run/$target
    rm -rf "$work"
    mkdir -p "$work/new" "$work/merged" "$work/artifacts" "$corpus"
    echo "fuzz: $target, $runs executions from $(ls "$corpus" | wc -l) corpus inputs"
    if ! nice -n 5 "$program" -runs="$runs" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/new" "$corpus" >"$work/log" 2>&1; then
        tail -n 60 "$work/log"
        echo "fuzz: $target failed; the input is in $work/artifacts" >&2
        exit 1
    fi
    "$program" -merge=1 "$work/merged" "$corpus" "$work/new" >"$work/merge.log" 2>&1
    find "$corpus" -name 'regression-*' -exec cp {} "$work/merged/" \;
    rm -rf "$corpus"
    mv "$work/merged" "$corpus"
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    coverage=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | sed 's/.*DONE *\(cov: [0-9]* ft: [0-9]*\).*/\1/')
    echo "fuzz: $target: $executions executions, $coverage, corpus $(ls "$corpus" | wc -l) inputs"
done
