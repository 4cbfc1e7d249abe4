#!/bin/sh
# `pip install .` into a fresh virtual environment of each interpreter given, offline: the module is built for
# that interpreter, imports from the environment (not from a build tree or the system) and writes a score;
# then `python3 -m build --wheel` where Debian's python3-build is there.
#   venv_install_test.sh <source tree> <work directory> <python> [<python> ...]
set -u
source="$1"
work="$2"
shift 2

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/run" || fail "cannot make $work"
seen=""
k=0
for python in "$@"; do
    real="$(readlink -f "$(command -v "$python")" 2>/dev/null)" || continue
    [ -n "$real" ] || continue
    case " $seen " in *" $real "*) continue ;; esac
    seen="$seen $real"
    k=$((k + 1))
    env="$work/venv$k"
    "$python" -m venv "$env" || fail "$python -m venv"
    # --no-index: nothing may come from the network; the project's own build backend needs no package.
    "$env/bin/python" -m pip install --no-index --no-cache-dir "$source" > "$work/pip$k.log" 2>&1 ||
        { cat "$work/pip$k.log"; fail "pip install with $python"; }
    answer="$(cd "$work/run" && PYTHONPATH= "$env/bin/python" -c "
import stavewright as sw
assert sw.__file__.startswith('$env/'), sw.__file__
sw.header('Venv Check', echo=False)
sw.staff_header()
sw.note(60, '4')
sw.end_of_staff()
sw.abandon_score()
print(open('Venv_Check.LY.abandoned').read().count('c\''))")" || fail "the module of $python does not work from its environment"
    [ "$answer" -ge 1 ] || fail "the score written with $python holds no note"
    echo "installed and used with $python ($real)"
done
[ "$k" -ge 1 ] || fail "no interpreter to test"

if (cd "$work/run" && "$1" -c "import build.__main__") 2>/dev/null; then
    (cd "$source" && "$1" -m build --wheel --no-isolation --outdir "$work/dist" > "$work/build.log" 2>&1) ||
        { cat "$work/build.log"; fail "python3 -m build --wheel"; }
    wheel="$(ls "$work"/dist/stavewright-*.whl)" || fail "no wheel"
    "$1" -c "import sys, zipfile; names = zipfile.ZipFile(sys.argv[1]).namelist()
sys.exit(not any(n.startswith('stavewright/_stavewright') for n in names) or 'stavewright/__init__.pyi' not in names)" \
        "$wheel" || fail "the wheel lacks the module or its stub"
    echo "built $wheel"
fi
rm -rf "$work"
