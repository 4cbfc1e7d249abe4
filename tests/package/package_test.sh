#!/bin/sh
# Builds the Debian package of the build tree with CPack and checks it against the install rules: every file
# that `cmake --install` puts under /usr is in the package at the same place, and the package depends on
# lilypond. Its documentation is where Debian keeps it, /usr/share/doc/stavewright: the guide with every
# picture it shows, the examples (which build against the unpacked package), the copyright file and the
# changelog, compressed as Debian wants it. Last, lintian must find no error in the package. Where lintian is
# missing the test ends as skipped (status 77) after the other checks, except under CI=true, where it fails.
#   package_test.sh <cmake> <cpack> <build tree> <work directory>
set -u
cmake="$1"
cpack="$2"
build="$3"
work="$4"
source_tree="$(cd "$(dirname "$0")/../.." && pwd)"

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
    usr/share/stavewright/stavewright-engrave.scm usr/lib/systemd/user/stavewright-engrave.socket \
    usr/lib/systemd/user/stavewright-engrave.service; do
    grep -qx "$file" "$work/packaged.txt" || fail "$file is not in the package"
done
grep -q '^usr/lib/.*libstavewright\.\(a\|so\)' "$work/packaged.txt" || fail "the library is not in the package"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "$depends" | grep -q '\blilypond\b' || fail "the package does not depend on lilypond: $depends"
echo "$(wc -l < "$work/installed.txt") installed files, all in $(basename "$deb"); depends on: $depends"

doc=usr/share/doc/stavewright
for file in $doc/README.md $doc/guide.md $doc/copyright $doc/changelog.gz $doc/examples/CMakeLists.txt $doc/examples/README.md; do
    grep -qx "$file" "$work/packaged.txt" || fail "$file is not in the package"
done
for example in "$source_tree"/examples/*.cpp "$source_tree"/examples/*.py; do
    grep -qx "$doc/examples/$(basename "$example")" "$work/packaged.txt" ||
        fail "the example $(basename "$example") is not in $doc/examples"
done
pictures="$(sed -n 's/.*](\(pictures\/[^)]*\)).*/\1/p' "$source_tree/docs/guide.md")"
[ -n "$pictures" ] || fail "no pictures found in the guide"
for picture in $pictures; do
    grep -qx "$doc/$picture" "$work/packaged.txt" || fail "the guide shows $picture, which is not in $doc"
done
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x"
grep -qx 'ExecStart=/usr/bin/stavewright-engrave --serve' \
    "$work/unpacked/usr/lib/systemd/user/stavewright-engrave.service" ||
    fail "the engraving service's unit does not start /usr/bin/stavewright-engrave --serve"
head -n 1 "$work/unpacked/$doc/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in Debian's machine-readable format 1.0"
# gzip -9n: no file name and no time stamp in the header (flags and time all zero), best compression (2).
header="$(od -An -tx1 -N9 "$work/unpacked/$doc/changelog.gz" | tr -d ' \n')"
[ "$header" = 1f8b08000000000002 ] || fail "changelog.gz is not compressed as gzip -9n: header $header"
gzip -dc "$work/unpacked/$doc/changelog.gz" | cmp -s - "$source_tree/cmake/debian/changelog" ||
    fail "changelog.gz is not cmake/debian/changelog"
changelog_version="$(dpkg-parsechangelog -l "$source_tree/cmake/debian/changelog" -S Version)"
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
    fail "the changelog's last entry is $changelog_version, the package $(dpkg-deb -f "$deb" Version)"

# The examples as a reader builds them from the documentation, against the unpacked package only.
"$cmake" -S "$work/unpacked/$doc/examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$work/unpacked/usr" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF > "$work/examples.log" 2>&1 &&
    "$cmake" --build "$work/examples" --parallel "$(nproc 2>/dev/null || echo 2)" >> "$work/examples.log" 2>&1 ||
    { cat "$work/examples.log"; fail "building the examples from $doc/examples"; }
case "$(sed -n 's/^Stavewright_DIR:PATH=//p' "$work/examples/CMakeCache.txt")" in
"$work/unpacked/usr"/*) ;;
*) fail "the examples found a Stavewright other than the unpacked package's" ;;
esac
echo "documentation in /$doc; the examples there build against the package"

if command -v lintian > /dev/null 2>&1; then
    # lintian exits with 1 when it finds an error, and with 2 when it could not check the package at all.
    lintian --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1
    status=$?
    if [ $status != 0 ] || grep -q '^E: ' "$work/lintian.log"; then
        cat "$work/lintian.log"; fail "lintian (exit status $status)"
    fi
    echo "lintian: no errors, $(grep -c '^W: ' "$work/lintian.log") warnings"
    grep '^W: ' "$work/lintian.log"
elif [ "${CI:-}" = true ]; then
    fail "lintian is not installed, and CI=true"
else
    echo "lintian is not installed, so the package was not checked by it (scripts/install_deps.sh lintian)"
    rm -rf "$work"
    exit 77
fi
rm -rf "$work"
