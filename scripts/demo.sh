#!/bin/sh
# The main job on its example input (make has built everything): counterpoint_score on the cantus firmus
# d' f' e' d' g' f' a' g' f' e' d', its prompts answered from here, the closing ENTER included. Then says where
# the engraved score is.
set -e
build="$(cd "$1" && pwd)"
work="$build/demo"
mkdir -p "$work"
cd "$work"
printf '11\n2\n4\n3\n2\n5\n4\n6\n5\n4\n3\n2\n\n' | "$build/programs/counterpoint_score/counterpoint_score"
echo
if [ -f First_Species_Counterpoint.pdf ]; then
    echo " The PDF is at $work/First_Species_Counterpoint.pdf"
else
    echo " No PDF was engraved; the score file is at $work/First_Species_Counterpoint.LY" >&2
    exit 1
fi
