#!/bin/sh
# Builds the Debian package of the build tree with CPack and checks it against the install rules: every file
# that `cmake --install` puts under /usr is in the package at the same place, and the package depends on
# lilypond.
#   package_test.sh <cmake> <cpack> <build tree> <work directory>
set -u
cmake="$1"
cpack="$2"
build="$3"
work="$4"

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb="$(find "$work/package" -maxdepth 1 -name 'stavewright_1.3_*.deb')"
[ -f "$deb" ] || { cat "$work/cpack.log"; fail "no stavewright_1.3 package"; }

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort > "$work/packaged.txt"
DESTDIR="$work/root" "$cmake" --install "$build" --prefix /usr > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
(cd "$work/root" && find . ! -type d | sed 's|^\./||' | sort) > "$work/installed.txt"
[ -s "$work/installed.txt" ] || fail "nothing installed"

missing="$(comm -23 "$work/installed.txt" "$work/packaged.txt")"
[ -z "$missing" ] || { echo "$missing"; fail "installed files missing from the package"; }
for file in usr/include/stavewright/stavewright.hpp usr/lib/pkgconfig/stavewright.pc \
    usr/lib/cmake/Stavewright/StavewrightConfig.cmake usr/lib/cmake/Stavewright/StavewrightConfigVersion.cmake \
    usr/bin/stavewright-counterpoint usr/bin/stavewright-counterpoint_score usr/bin/stavewright-distribution \
    usr/bin/stavewright-palmcanon usr/bin/stavewright-palmcanon_score usr/bin/stavewright-engrave \
    usr/share/stavewright/stavewright-engrave.scm; do
    grep -qx "$file" "$work/packaged.txt" || fail "$file is not in the package"
done
grep -q '^usr/lib/.*libstavewright\.\(a\|so\)' "$work/packaged.txt" || fail "the library is not in the package"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "$depends" | grep -q '\blilypond\b' || fail "the package does not depend on lilypond: $depends"
echo "$(wc -l < "$work/installed.txt") installed files, all in $(basename "$deb"); depends on: $depends"
rm -rf "$work"
