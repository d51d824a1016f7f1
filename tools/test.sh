#!/usr/bin/env bash
# Every test: sets up what is missing (Debian 12, as root), builds the trees
# and runs the native unit tests, their i386 build and the Wine scenarios
# through CTest. The tests run in a tree of their own, build/test, whose
# native code, the `sea` that the tests drive included, runs under
# AddressSanitizer and UBSan. The packager's tree, build/, stays optimised:
# it is built first, as tools/demo.sh builds it, and it holds the cross
# trees and the Wine template that build/test uses too; the Debian package
# is made from it. The last lines say what the run covered: which Wine
# route ran and how the i386 tests ran, and where the time went.
#
# CTest runs several tests at once (SEA_TEST_JOBS, default 8): the Wine
# tables mostly wait, and their prefixes are limited on their own, all tables
# together (SEA_WINE_PREFIXES in the build's cache).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/steps.sh
step "Checking the Debian packages that the build and the tests need"
bash tools/setup-debian.sh
# The trees built below these (win32, win64, i386) build at this width too.
export CMAKE_BUILD_PARALLEL_LEVEL=2
step "Building the packager's tree build/ (optimised; the cross trees win32 and win64 inside)"
summarised configure.log cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSEA_SANITIZE=OFF -DSEA_I386_TREE=OFF
summarised build.log cmake --build build -j2
packaged=$SECONDS
step "Building the test tree build/test (sanitizers on; the i386 tree inside; build/'s cross trees)"
summarised test-configure.log cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSEA_SANITIZE=ON \
    -DSEA_I386_TREE=ON -DSEA_CROSS_DIR="$PWD/build" -DSEA_PACKAGE_TREE="$PWD/build"
summarised test-build.log cmake --build build/test -j2
built=$SECONDS
step "Running the tests (CTest, ${SEA_TEST_JOBS:-8} at once; each named as it ends)"
status=0
ctest --test-dir build/test --output-on-failure --no-tests=error -j"${SEA_TEST_JOBS:-8}" || status=$?
tested=$SECONDS

cached() { sed -n "s/^$1:[A-Z]*=//p" build/test/CMakeCache.txt; }
echo
case "$(cached SEA_WINE_ARCH)" in
    win32) echo "Wine route: 32-bit Wine, running the shipped i686 stub and the i686 test programs" ;;
    win64) echo "Wine route: 64-bit Wine, running the test build for x86-64 (this machine runs no 32-bit code;" \
                "the shipped i686 stub is built, not run)" ;;
esac
case "$(cached SEA_I386_ROUTE)" in
    native) echo "i386 unit tests: run natively" ;;
    emulated) echo "i386 unit tests: run under emulation (qemu-i386), LeakSanitizer off" ;;
esac
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
echo "Time: $(minutes $((packaged - steps_start))) set-up and build/, $(minutes $((built - packaged))) build/test," \
     "$(minutes $((tested - built))) the tests; $(minutes $((tested - steps_start))) in all"
echo "The packager's sea: build/builder/sea"
exit $status
