#!/bin/sh
# The installed Python module: `cmake --install --prefix /usr` puts the package where Debian's python3 looks,
# and it imports from there with its stub and runs a routine.
#   install_test.sh <cmake> <python> <build tree> <work directory>
set -u
cmake="$1"
python="$2"
build="$3"
work="$4"

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
DESTDIR="$work/root" "$cmake" --install "$build" --prefix /usr > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
package="$(cd "$work/root" && find . -name _stavewright*.so | sed 's|^\./|/|; s|/stavewright/_stavewright.*||')"
[ -n "$package" ] || fail "no module installed"
"$python" -c "import sys; sys.exit('$package' not in sys.path)" ||
    fail "$package is not on the module path of $python"
[ -f "$work/root$package/stavewright/__init__.pyi" ] || fail "no stub beside the module"
lowered="$(cd "$work" && PYTHONPATH="$work/root$package" "$python" -c \
    "import stavewright; print(stavewright.__file__.startswith('$work/root'), stavewright.lcase('AB'))")"
[ "$lowered" = "True ab" ] || fail "the installed module does not import: $lowered"
echo "installed in $package"
rm -rf "$work"
