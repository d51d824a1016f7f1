#!/bin/sh
# The Debian package of the packager's tree, made by CPack and unpacked into
# a scratch root (no root rights, nothing installed): its name and version
# are the project's, it depends on run-time libraries only and recommends
# what sea try runs; the unpacked sea, its manual pages and its completion
# are where the package says; the sea links no toml++ and no sanitizer
# library, names the version and the digest of the installer program it
# carries, and builds the demo byte for byte as this tree's sea does.
#   sea-package.sh PACKAGE_TREE VERSION SEA STUB DEMO_MANIFEST DEMO_PROGRAMS WORK
set -u
tree=$1 version=$2 sea=$3 stub=$4 manifest=$5 programs=$6 work=$7
failures=0
fail() { printf 'FAIL %s\n' "$*"; failures=$((failures + 1)); }
rm -rf "$work" && mkdir -p "$work/root"
cd "$work"

cpack -G DEB --config "$tree/CPackConfig.cmake" -B "$work/out" > cpack.log 2>&1 ||
    { fail "cpack cannot package $tree:"; tail -n 20 cpack.log; exit 1; }
deb=$work/out/sea_${version}_amd64.deb
[ -f "$deb" ] || { fail "no package $deb; cpack made: $(ls out)"; exit 1; }
echo "package: $deb ($(stat -c %s "$deb") bytes)"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = sea ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = amd64 ] ||
    fail "the package is not sea $version for amd64: $(field Package) $(field Version) $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
echo "Recommends: $(field Recommends)"
for library in libc6 libstdc++6 libgcc-s1; do
    case ", $depends" in *", $library "* | *", $library,"* | *", $library") ;; *) fail "Depends lacks $library: $depends" ;; esac
done
case $depends in *toml* | *asan* | *ubsan*) fail "Depends names a library that sea must not need: $depends" ;; esac
for tool in wine xvfb bubblewrap imagemagick x11-utils; do
    case ", $(field Recommends)," in *", $tool,"*) ;; *) fail "Recommends lacks $tool" ;; esac
done

dpkg-deb -x "$deb" root || fail "dpkg-deb cannot unpack the package"
packaged=$work/root/usr/bin/sea
for file in usr/bin/sea usr/share/man/man1/sea.1.gz usr/share/man/man1/sea-build.1.gz usr/share/man/man1/sea-try.1.gz \
            usr/share/bash-completion/completions/sea; do
    [ -f "root/$file" ] || fail "the package has no /$file"
done
needed=$(readelf -d "$packaged" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
echo "NEEDED: $needed"
case $needed in *toml* | *asan* | *ubsan*) fail "the packaged sea links $needed" ;; esac
ldd "$packaged" | grep -q "not found" && fail "the packaged sea misses a library: $(ldd "$packaged" | grep 'not found')"
zcat root/usr/share/man/man1/sea-build.1.gz | groff -man -Tutf8 2> /dev/null | grep -q "sea build MANIFEST" ||
    fail "the packaged sea-build(1) does not render its synopsis"

"$packaged" --version > version.txt 2>&1 || fail "the packaged sea --version fails"
digest=$(sha256sum "$stub" | cut -d' ' -f1)
[ "$(head -n 1 version.txt)" = "sea $version" ] || fail "sea --version does not begin with \"sea $version\": $(cat version.txt)"
grep -qxF "installer program (i686)    sha256 $digest" version.txt ||
    { fail "sea --version does not name the digest of the stub it carries ($digest):"; cat version.txt; }

SEA_DEMO_PROGRAMS=$programs "$packaged" build "$manifest" -o packaged/setup.exe > /dev/null ||
    fail "the packaged sea does not build the demo"
SEA_DEMO_PROGRAMS=$programs "$sea" build "$manifest" -o tree/setup.exe > /dev/null || fail "the tree's sea does not build the demo"
cmp packaged/setup.exe tree/setup.exe || fail "the packaged sea builds the demo differently from the tree's"
echo "$failures failed"
[ "$failures" -eq 0 ]
