#!/bin/sh
# The two score programs on their example input (make has built the library and the programs), their prompts
# answered from here, the closing ENTER included: counterpoint_score on the cantus firmus
# d' f' e' d' g' f' a' g' f' e' d', and palmcanon_score on Dulmare's own pattern (option 1). Then says where
# both engraved scores are.
set -e
build="$(cd "$1" && pwd)"
work="$build/demo"
mkdir -p "$work"
cd "$work"
printf '11\n2\n4\n3\n2\n5\n4\n6\n5\n4\n3\n2\n\n' | "$build/programs/counterpoint_score/stavewright-counterpoint_score"
printf '1\n\n\n' | "$build/programs/palmcanon_score/stavewright-palmcanon_score"
echo
missing=0
for name in First_Species_Counterpoint Palmcanon; do
    if [ -f "$name.pdf" ]; then
        echo " The PDF is at $work/$name.pdf"
    else
        echo " No PDF was engraved; the score file is at $work/$name.LY" >&2
        missing=1
    fi
done
exit $missing
