#!/usr/bin/env bash
# The demo: sets up what is missing (Debian 12, as root), builds, makes the
# demo product's installer with the sea tool, shows what it holds, and runs
# it in the Wine sandbox through the robot: installed automatically and once
# answering every question, then removed again both ways, printing every box
# and what is on the machine afterwards (files and dates, shortcuts, the
# uninstall values with their types, Install.LOG, and that nothing is left).
#
# build/ is the packager's tree: optimised, without sanitizers (a tree that
# an older test command left sanitized is set right here), and its `sea` is
# build/builder/sea.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/steps.sh
step "Checking the Debian packages that the build and the demo need"
bash tools/setup-debian.sh
export CMAKE_BUILD_PARALLEL_LEVEL=2
step "Building build/ (the first time builds the cross trees win32 and win64 too: about 12 minutes on two cores)"
summarised configure.log cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSEA_SANITIZE=OFF -DSEA_I386_TREE=OFF
summarised build.log cmake --build build -j2
step "Building the demo's installer build/demo/setup.exe with build/builder/sea"
summarised demo.log cmake --build build --target demo
for command in info list verify; do
    echo "\$ sea $command build/demo/setup.exe"
    build/builder/sea "$command" build/demo/setup.exe
    echo
done
# The programs that the sandbox runs: 32-bit, or built for x86-64 on a
# machine that runs no 32-bit code (tools/wine-arch).
tree=build/$(tools/wine-arch)
step "Running the demo's installer under Wine, through the robot"
python3 tests/wine/run_scenarios.py --show \
    --template build/wine/template --work build/wine/run \
    --stub $tree/installer/sea-stub.exe --robot $tree/tools/robot/robot.exe \
    --programs $tree/tests/programs --installers build \
    examples/demo/demo.txt
