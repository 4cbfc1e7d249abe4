"""The benchmark staff of bench_score.cpp written from Python, two ways in one run, both to a score file and
to standard output (sent to /dev/null, as bench_score sends the echo):

- through the stavewright module: header, two staves of N events, end_of_staff, abandon_score (the footer's
  engraving is left out; bench_engraving measures it), which keeps the score as Benchmark_Score.LY.abandoned;
- by hand with f-strings, as a Python user would write LilyPond text without the library: the same text,
  checked byte for byte against the library's score file, three ways: through a helper write(text) that
  writes to both files (the way the library is measured against), through the files' own write methods
  called in the loop (what a user who tunes the loop writes), and through print(..., end="").

Events per second of each way and the library's speed over it, for each N; the best of a few rounds, which
take turns (library, then each hand-written way, then the library again ...) so that a change in the load of
a shared machine meets every way alike.

Both ways write through buffered standard output. Python run unbuffered (-u or PYTHONUNBUFFERED, which some
shells and CI set) makes its own sys.stdout and the C library's stdout unbuffered, so that every event of
either way becomes a system call and the figures measure the kernel; the benchmark then runs itself again
buffered.

    PYTHONPATH=<build>/python python3 bench_score.py [N ...]
"""

import os
import sys
import tempfile
import time

import stavewright as sw

SCALE = (0, 2, 4, 5, 7, 9, 11)
DYNAMICS_IN_TURN = (sw.dynamic.p, sw.dynamic.mf, sw.dynamic.f)
ROUNDS = 5


# Event i of a staff (k = i mod 16): k = 15 an eighth rest; k = 7 a quarter with a dynamic and an accent;
# k = 3 or 11 an eighth-note chord of three pitches; otherwise an eighth note.
def library_staff(events, octave_shift):
    note, chord = sw.note, sw.chord
    accent = sw.articulations.accent
    sw.staff_header()
    for i in range(events):
        k = i % 16
        pitch = 60 + octave_shift + SCALE[i % 7]
        if k == 15:
            note(0, "8")
        elif k == 7:
            note(pitch, "4", dynamic=DYNAMICS_IN_TURN[(i // 16) % 3], articulation_code=accent)
        elif k == 3 or k == 11:
            chord([pitch, pitch + 4, pitch + 7], "8")
        else:
            note(pitch, "8")
    sw.end_of_staff()


def run_library(events):
    start = time.perf_counter()
    sw.header("Benchmark Score")
    library_staff(events, 0)
    library_staff(events, -12)
    sw.abandon_score()
    return time.perf_counter() - start


# LilyPond's names of the MIDI pitches, sharps for the black keys, absolute octaves.
NAMES = ["c", "cis", "d", "dis", "e", "f", "fis", "g", "gis", "a", "ais", "b"]
MARKS = {p: ("'" * (p // 12 - 4) if p >= 48 else "," * (4 - p // 12 - 1) if p < 36 else "") for p in range(128)}
PITCH = [NAMES[p % 12] + MARKS[p] for p in range(128)]
# By hand there are no named constants, only their texts in the same turn: p, mf, f.
DYNAMIC_TEXT_IN_TURN = ("\\p", "\\mf", "\\f")


def fstring_staff(write, letter, events, octave_shift):
    write(f"{letter} = {{\n")
    for i in range(events):
        k = i % 16
        pitch = 60 + octave_shift + SCALE[i % 7]
        if k == 15:
            text = " r8"
        elif k == 7:
            text = f" {PITCH[pitch]}4{DYNAMIC_TEXT_IN_TURN[(i // 16) % 3]}->"
        elif k == 3 or k == 11:
            text = f" <{PITCH[pitch]} {PITCH[pitch + 4]} {PITCH[pitch + 7]}>8"
        else:
            text = f" {PITCH[pitch]}8"
        write(text)
    write(' \\bar "|."\n}\n\n')


# The same loop with the two writes in its body instead of a helper's (a call fewer per event).
def fstring_staff_inline(score_write, echo_write, letter, events, octave_shift):
    opening = f"{letter} = {{\n"
    score_write(opening)
    echo_write(opening)
    for i in range(events):
        k = i % 16
        pitch = 60 + octave_shift + SCALE[i % 7]
        if k == 15:
            text = " r8"
        elif k == 7:
            text = f" {PITCH[pitch]}4{DYNAMIC_TEXT_IN_TURN[(i // 16) % 3]}->"
        elif k == 3 or k == 11:
            text = f" <{PITCH[pitch]} {PITCH[pitch + 4]} {PITCH[pitch + 7]}>8"
        else:
            text = f" {PITCH[pitch]}8"
        score_write(text)
        echo_write(text)
    closing = ' \\bar "|."\n}\n\n'
    score_write(closing)
    echo_write(closing)


def run_fstrings(events, head, way="write"):
    start = time.perf_counter()
    with open("Fstring_Score.LY", "w", encoding="utf-8") as score:
        stdout = sys.stdout

        def write(text):
            score.write(text)
            stdout.write(text)

        def print_both(text):
            print(text, end="", file=score)
            print(text, end="")

        if way == "inline":
            write(head)
            fstring_staff_inline(score.write, stdout.write, "A", events, 0)
            fstring_staff_inline(score.write, stdout.write, "B", events, -12)
        else:
            if way == "print":
                write = print_both
            write(head)
            fstring_staff(write, "A", events, 0)
            fstring_staff(write, "B", events, -12)
        stdout.flush()
    return time.perf_counter() - start


def buffered():
    """Runs this script again without -u and PYTHONUNBUFFERED where either was given; returns otherwise."""
    if not sys.stdout.write_through:  # what -u and PYTHONUNBUFFERED set, for the C stdout as well
        return
    environment = {name: value for name, value in os.environ.items() if name != "PYTHONUNBUFFERED"}
    sys.stdout.flush()
    os.execve(sys.executable, [sys.executable, os.path.abspath(__file__), *sys.argv[1:]], environment)


def main(sizes):
    report = os.fdopen(os.dup(1), "w")
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 1)  # the echo of both ways, C's and Python's standard output alike
    with tempfile.TemporaryDirectory(prefix="bench_score_py_") as scratch:
        os.chdir(scratch)
        measure(sizes, report)
        os.chdir("/")


BY_HAND = ("write", "inline", "print")


def measure(sizes, report):
    print(f"{'events':>10} {'library ev/s':>14} {'f-string ev/s':>14} {'ratio':>6} {'inline ev/s':>14}"
          f" {'ratio':>6} {'with print ev/s':>16} {'ratio':>6}", file=report)
    for events in sizes:
        library = run_library(events)
        with open("Benchmark_Score.LY.abandoned", encoding="utf-8") as written:
            expected = written.read()
        head = expected[:expected.index("A = {\n")]
        by_hand = {}
        for way in BY_HAND:
            by_hand[way] = run_fstrings(events, head, way)
            with open("Fstring_Score.LY", encoding="utf-8") as written:
                if written.read() != expected:
                    sys.exit(f"bench_score.py: the f-string text ({way}) is not the library's")
        for _ in range(ROUNDS - 1):
            library = min(library, run_library(events))
            for way in BY_HAND:
                by_hand[way] = min(by_hand[way], run_fstrings(events, head, way))
        total = 2 * events
        columns = [f"{total:>10} {total / library:>14,.0f}"]
        for way, width in zip(BY_HAND, (14, 14, 16)):
            columns.append(f"{total / by_hand[way]:>{width},.0f} {by_hand[way] / library:>6.2f}")
        print(" ".join(columns), file=report, flush=True)


if __name__ == "__main__":
    buffered()
    main([int(n) for n in sys.argv[1:]] or [1_000, 10_000, 100_000, 1_000_000])
