#!/usr/bin/env bash
# The CI recipe (docs/ci.md): checks the manifest, builds the installer,
# verifies and lists it, and tries it in a sandboxed Wine prefix, keeping the
# report page and the pictures in OUT for the job to keep as an artefact.
# The package installs it as /usr/share/sea/ci-recipe.sh; the test command
# runs this same file.
#   ci-recipe.sh SEA MANIFEST OUT [-- OPTIONS OF SEA TRY...]
# Exits with the first failure: a manifest that does not build, an installer
# that does not verify, or a try that leaves something behind (the page is
# written all the same).
set -euo pipefail
if [ $# -lt 3 ]; then
    echo "usage: ci-recipe.sh SEA MANIFEST OUT [-- OPTIONS OF SEA TRY...]" >&2
    exit 2
fi
sea=$1 manifest=$2 out=$3
shift 3
[ "${1:-}" = -- ] && shift
mkdir -p "$out"
run() {
    echo "\$ $*"
    "$@"
}
run "$sea" --version
run "$sea" check "$manifest"
run "$sea" build "$manifest" -o "$out/setup.exe" --quiet
run "$sea" verify "$out/setup.exe"
run "$sea" list "$out/setup.exe"
rm -rf "$out/pictures"
run "$sea" try "$out/setup.exe" --report "$out/try.html" --pictures "$out/pictures" "$@"
