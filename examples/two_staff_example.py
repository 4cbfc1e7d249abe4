"""The two-staff piano piece of two_staff_example.cpp, written from Python: the same calls, the same score file.

Run it with the package on the path (PYTHONPATH=build/default/python from a build, nothing once installed);
it writes Two_Staff_Example.LY in the working directory and has LilyPond engrave it.
"""

import sys

import stavewright as sw


def right_hand():
    sw.staff_header(name="Piano", staff_type=sw.staff_type.piano, midi_instrument="Acoustic Grand")
    sw.text("dolce", italic=True)
    sw.note(67, "4", dynamic=sw.dynamic.mp, hairpin=sw.hairpin.crescendo, slur_code=sw.slurs.start)
    sw.note(69, "8")
    sw.note(71, "8")
    sw.chord([72, 76, 79], "4", articulation_code=sw.articulations.accent)
    sw.note(74, "4", hairpin=sw.hairpin.end, slur_code=sw.slurs.end)
    sw.mark_markup("Animato", bold=True)
    sw.chord([71, 74, 79], "2", dynamic=sw.dynamic.f, articulation_code=sw.articulations.accent_staccato)
    sw.note(79, "4", tremolo_value=16)
    sw.note(78, "4", articulation_code=sw.articulations.staccato, hairpin=sw.hairpin.decrescendo)
    sw.chord([67, 71, 74, 79], "1", dynamic=sw.dynamic.p)
    sw.end_of_staff()


def left_hand():
    sw.staff_header(name="Piano", staff_type=sw.staff_type.piano, midi_instrument="Acoustic Grand",
                    transpose_score=-12, transpose_midi=-12)
    sw.clef(sw.clefs.bass)
    sw.note(60, "2", pedal=sw.pedal.sustain_on)
    sw.note(67, "2", pedal=sw.pedal.change)
    sw.chord([55, 62], "2", pedal=sw.pedal.change)
    sw.chord([59, 62, 67], "2", articulation_code=sw.articulations.tenuto)
    sw.note(60, "1", pedal=sw.pedal.sustain_off, sharp_flag=False)
    sw.end_of_staff()


def main():
    try:
        with sw.score("Two Staff Example", composer="Stavewright", subtitle="a short piano piece",
                      version="2.18.0", open_pdf=False):
            right_hand()
            left_hand()
    except sw.Error as e:
        print(f"two_staff_example: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
