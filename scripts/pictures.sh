#!/bin/sh
# Engraves each example and each score program with the real LilyPond and turns the first page of every PDF
# into a PNG in docs/pictures/, the pictures that the guide and the README show. Run after a build:
#   scripts/pictures.sh [build directory, default build/default]
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"
pictures="$root/docs/pictures"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$pictures"

# engrave <picture name> <program> <standard input>: runs the program in a fresh directory (the scratch files
# have fixed names), then renders the first page of the one PDF it engraved.
engrave() {
    mkdir -p "$work/$1"
    (cd "$work/$1" && printf "$3" | "$2" > program.log 2>&1) || { cat "$work/$1/program.log"; exit 1; }
    pdf="$(ls "$work/$1"/*.pdf 2>/dev/null | head -n 1)"
    [ -n "$pdf" ] || { cat "$work/$1/program.log"; echo "$2 engraved no PDF" >&2; exit 1; }
    pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$pdf" "$pictures/$1"
    echo " $pictures/$1.png"
}

engrave two_staff_example "$build/examples/two_staff_example" ''
engrave controls_example "$build/examples/controls_example" ''
engrave grid_example "$build/examples/grid_example" ''
engrave notation_example "$build/examples/notation_example" ''
engrave piano_piece_example "$build/examples/piano_piece_example" ''
# The demo's answers: the cantus firmus d' f' e' d' g' f' a' g' f' e' d', and Dulmare's own clapping pattern.
engrave counterpoint_score "$build/programs/counterpoint_score/stavewright-counterpoint_score" \
    '11\n2\n4\n3\n2\n5\n4\n6\n5\n4\n3\n2\n\n'
engrave palmcanon_score "$build/programs/palmcanon_score/stavewright-palmcanon_score" '1\n\n\n'

# The piano piece's MusicXML copy as MuseScore 3 draws it, beside LilyPond's page (the same width).
if command -v mscore3 > /dev/null 2>&1; then
    (cd "$work/piano_piece_example" &&
        QT_QPA_PLATFORM=offscreen mscore3 -r 60 -o musescore.png Piano_Piece_Example.musicxml > musescore.log 2>&1) ||
        { cat "$work/piano_piece_example/musescore.log"; exit 1; }
    cp "$work/piano_piece_example/musescore-1.png" "$pictures/piano_piece_example_musescore.png"
    echo " $pictures/piano_piece_example_musescore.png"
fi
