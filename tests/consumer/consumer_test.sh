#!/bin/sh
# Installs the built tree into a fresh prefix, then builds the consumer project outside the tree against that
# prefix twice, through the CMake package and through pkg-config, and checks the score each consumer writes.
# Last it takes the header, the CMake package and the .pc file away in turn and checks that the consumer no
# longer builds, so that this test cannot pass on files found elsewhere.
#   consumer_test.sh <cmake> <build tree> <work directory>
# With "shared" in place of the build tree, it first builds the library alone from the source tree as a shared
# library, checks its SONAME and that it exports the public API only, and uses that build.
set -u
cmake="$1"
build="$2"
work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
source_tree="$(cd "$here/../.." && pwd)"

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
shared=0
if [ "$build" = shared ]; then
    shared=1
    build="$work/tree"
    "$cmake" -S "$source_tree" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=ON \
        -DSTAVEWRIGHT_PROGRAMS=OFF -DSTAVEWRIGHT_EXAMPLES=OFF -DSTAVEWRIGHT_TESTS=OFF \
        -DSTAVEWRIGHT_PYTHON=OFF > "$work/tree.log" 2>&1 &&
        "$cmake" --build "$build" -j 2 >> "$work/tree.log" 2>&1 || { cat "$work/tree.log"; fail "shared build"; }
fi
"$cmake" --install "$build" --prefix "$work/prefix" > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }

if [ $shared = 1 ]; then
    library="$(find "$work/prefix" -name 'libstavewright.so.1.3')"
    [ -f "$library" ] || fail "no libstavewright.so.1.3 installed"
    [ -L "${library%.3}" ] && [ -L "${library%.1.3}" ] || fail "the links libstavewright.so.1 and .so are missing"
    soname="$(objdump -p "$library" | sed -n 's/^ *SONAME *//p')"
    [ "$soname" = libstavewright.so.1 ] || fail "SONAME is '$soname'"
    # Exported: the public routines, stavewright::error and the standard library's templates they instantiate;
    # never the internal modules.
    internal="$(nm -DC --defined-only "$library" |
        grep -E 'stavewright::(output|scratch|strings|fixed_width|engraver|detail)::')"
    [ -z "$internal" ] || { echo "$internal"; fail "internal symbols exported"; }
    nm -DC --defined-only "$library" | grep -q ' T stavewright::header(' || fail "stavewright::header not exported"
    export LD_LIBRARY_PATH="$(dirname "$library")"
    echo "shared library $soname exports the public API only"
fi

# Builds the consumer against prefix $1 into $2, the mode in $3 (package or pkg-config). pkg-config searches the
# prefix only; the CMake package must come from the prefix (not from a Stavewright installed on the system).
build_consumer() {
    prefix="$1" dir="$2" mode="$3"
    pc_dir="$(dirname "$(find "$1" -name stavewright.pc 2>/dev/null | head -n 1)")"
    [ -d "$pc_dir" ] || pc_dir="$1/lib/pkgconfig"
    option="-DCONSUMER_PKG_CONFIG=OFF"
    [ "$mode" = pkg-config ] && option="-DCONSUMER_PKG_CONFIG=ON"
    PKG_CONFIG_LIBDIR="$pc_dir" PKG_CONFIG_PATH="" "$cmake" -S "$here" -B "$dir" "$option" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
        -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF > "$dir.log" 2>&1 || return 1
    if [ "$mode" = package ]; then
        found="$(sed -n 's/^Stavewright_DIR:PATH=//p' "$dir/CMakeCache.txt")"
        case "$found" in
        "$prefix"/*) ;;
        *) echo "the CMake package came from '$found', not from $prefix" >> "$dir.log"; return 1 ;;
        esac
    fi
    "$cmake" --build "$dir" >> "$dir.log" 2>&1
}

for mode in package pkg-config; do
    build_consumer "$work/prefix" "$work/$mode" "$mode" || { cat "$work/$mode.log"; fail "building through $mode"; }
    mkdir -p "$work/$mode-run"
    # No lilypond on PATH: the footer writes the score file, and its error says that it was not engraved.
    if (cd "$work/$mode-run" && printf '\n' | PATH=/nonexistent "$work/$mode/consumer") > "$work/$mode-run.log" 2>&1 ||
        ! grep -q 'LilyPond was not found, so Installed_Piece.LY was written' "$work/$mode-run.log"; then
        cat "$work/$mode-run.log"; fail "the consumer built through $mode did not report the missing LilyPond"
    fi
    cmp "$here/Installed_Piece.LY" "$work/$mode-run/Installed_Piece.LY" ||
        { diff "$here/Installed_Piece.LY" "$work/$mode-run/Installed_Piece.LY"; fail "score written through $mode"; }
    echo "built and ran through $mode"
done

[ $shared = 1 ] && { rm -rf "$work"; exit 0; }

# Each missing piece must break the build that needs it.
check_missing() {
    what="$1" mode="$2" pattern="$3"
    rm -rf "$work/broken" && cp -R "$work/prefix" "$work/broken"
    find "$work/broken" -path "$pattern" -exec rm -rf {} +
    if build_consumer "$work/broken" "$work/broken-$mode" "$mode"; then
        fail "the consumer built through $mode without $what"
    fi
    rm -rf "$work/broken-$mode"
    echo "without $what, building through $mode fails"
}
# A header installed on the system (/usr/include, /usr/local/include) would stand in for a missing one.
if [ -e /usr/include/stavewright/stavewright.hpp ] || [ -e /usr/local/include/stavewright/stavewright.hpp ]; then
    echo "a Stavewright header is installed on the system: the missing header is not checked"
else
    check_missing "the header" package "*/include/stavewright/stavewright.hpp"
    check_missing "the header" pkg-config "*/include/stavewright/stavewright.hpp"
fi
check_missing "the CMake package" package "*/cmake/Stavewright/StavewrightConfig.cmake"
check_missing "the pkg-config file" pkg-config "*/pkgconfig/stavewright.pc"
rm -rf "$work"
