#!/bin/sh
# sea try NEW --over OLD, on the demo and an older build of it (version 0.9,
# older dates, a note and a program with their own start-menu shortcuts
# where the new one has docs\notes.txt, and a second shared file that the
# new one drops): copied over in automatic mode, both built on the stub that
# ships (so that both are tried behind the x86-64 one where this machine
# runs no 32-bit code), with a warning that names what the new one no longer
# ships and the upgrade left; the dropped shared file stays with its count
# given back and is kept on purpose, and the old shortcuts go with the
# uninstallation; then the old build over the demo, a downgrade, warned of;
# then over a new version that must uninstall the old one first, answered,
# with the previous-installation question among the pictures and no
# warning; and an OLD that is no installer is refused before Wine starts.
#   sea-try-over.sh SEA ROBOT STUB TEMPLATE DEMO_MANIFEST DEMO_PROGRAMS WORK
set -u
sea=$1 robot=$2 stub=$3 template=$4 manifest=$5 programs=$6 work=$7
. "$(dirname "$0")/try-rows.sh"
rm -rf "$work" && mkdir -p "$work/old" "$work/demo" "$work/first"
cd "$work"

# section TITLE: the lines of the report's section of that title ("TITLE (N):"
# or "TITLE, in FOLDER:").
section() {
    awk -v title="$1" 'index($0, title " (") == 1 || index($0, title ", ") == 1 { on = 1; next }
                       on && !/^  / { on = 0 } on' out.txt
}
# has TITLE LINE...: each line is one of the section's.
has() {
    title=$1
    shift
    for line; do
        section "$title" | grep -qxF -- "$line" || { fail "no line in \"$title\": $line"; section "$title" | sed 's/^/    /'; }
    done
}

# The old build: the demo's manifest with another version and date, without
# docs\notes.txt, with a note and a program of its own (shortcuts in the
# start menu) and a second shared file.
demo_folder=$(dirname "$manifest")
for file in licence.txt readme.txt notes.txt common.ini; do cp "$demo_folder/$file" old/ && cp "$demo_folder/$file" first/; done
awk 'BEGIN { RS = ""; ORS = "\n\n" } !/source = "notes.txt"/' "$manifest" |
    sed -e 's/^version = "1.0"$/version = "0.9"/' -e 's/^date = 2024-06-01 12:00:00$/date = 2023-03-01 09:00:00/' > old/demo.toml
cat >> old/demo.toml <<'TOML'
[[file]]
source = "notes.txt"
name = "oldnotes.txt"
shortcuts = ["start_menu"]
label = "SEA Demo Old Notes"

[[file]]
source = "${SEA_DEMO_PROGRAMS}/hello.exe"
name = "oldhello.exe"
shortcuts = ["start_menu"]
label = "SEA Demo Old Hello"

[[file]]
source = "common.ini"
name = "oldcommon.ini"
kind = "shared"
TOML
grep -qx 'version = "0.9"' old/demo.toml && grep -qx 'date = 2023-03-01 09:00:00' old/demo.toml &&
    ! grep -qF "docs\\notes.txt" old/demo.toml || fail "the old build's manifest is not made as meant"
sed 's/^flags = \["uninstall_support"/flags = ["must_uninstall_first", "uninstall_support"/' "$manifest" > first/demo.toml
grep -q '^flags = \["must_uninstall_first"' first/demo.toml || fail "the new build that uninstalls first is not made"
SEA_DEMO_PROGRAMS=$programs "$sea" build old/demo.toml -o old/setup.exe > /dev/null || fail "the old build does not build"
SEA_DEMO_PROGRAMS=$programs "$sea" build "$manifest" -o demo/setup.exe > /dev/null || fail "the demo does not build"
# On the stub of the old build: an upgrade across architectures is tried
# only where 32-bit code runs (wine.sea_try_launch checks the refusal).
SEA_DEMO_PROGRAMS=$programs "$sea" build first/demo.toml -o first/setup.exe > /dev/null ||
    fail "the demo that uninstalls first does not build"

hello=$(stat -c %s "$programs/hello.exe")
notes=$(stat -c %s "$demo_folder/notes.txt")
common=$(stat -c %s "$demo_folder/common.ini")
counts='HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs > C:\Program Files\Common Files\Example Software'

# Copied over, automatically.
try 0 "The uninstallation left nothing behind." try demo/setup.exe --over old/setup.exe
for line in "Installing old/setup.exe in a fresh Wine prefix (automatic mode)" \
            "Installing demo/setup.exe over it (automatic mode)" \
            "The upgrade removed (0):" \
            "The shared-file counts are as they were before the old installation."; do
    grep -qxF -- "$line" out.txt || fail "the copied-over upgrade's report has no line: $line"
done
has "The old installation added" "  + C:\\Program Files\\SEA Demo\\oldnotes.txt  ($notes bytes, 2023-03-01 09:00:00)"
has "The upgrade replaced" \
    "  ~ C:\\Program Files\\SEA Demo\\hello.exe  ($hello bytes, 2024-06-01 12:00:00), was $hello bytes, 2023-03-01 09:00:00"
has "The upgrade added" "  + C:\\Program Files\\SEA Demo\\docs\\notes.txt  ($notes bytes, 2024-06-01 12:00:00)"
has "The upgrade left the old installation's files as they were (untouched, or written again the same)" \
    "  = C:\\Program Files\\SEA Demo\\oldnotes.txt  ($notes bytes, 2023-03-01 09:00:00)" \
    "  = C:\\Program Files\\Common Files\\Example Software\\oldcommon.ini  ($common bytes, 2023-03-01 09:00:00)"
section "The upgrade left the old installation's files as they were (untouched, or written again the same)" |
    grep -qE '^  = C:\\users\\.*\\Start Menu\\Programs\\SEA Demo\\SEA Demo Old Notes\.LNK  \(' ||
    fail "the old note's shortcut is not listed as left by the copied-over upgrade"
has "The upgrade changed in the registry" \
    '  ~ HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\SEA Demo > DisplayVersion = "1.0", was "0.9"'
has "Shared-file counts before and after the upgrade" "  = $counts\\democommon.ini = dword:00000001" \
    "  - $counts\\oldcommon.ini = dword:00000001"
# The dropped shared file stays, as designed, and is not left behind.
has "Kept on purpose (folders above the installation folder, the system's key of shared-file counts, shared files that the upgrade no longer counts, with their folders)" \
    "  + C:\\Program Files\\Common Files\\Example Software\\oldcommon.ini  ($common bytes, 2023-03-01 09:00:00)" \
    "  + C:\\Program Files\\Common Files\\Example Software\\"
# Nor is the old note's shortcut: the upgrade kept it on the list that
# the uninstaller removes.
sed -n '/^Uninstalling with: /,$p' out.txt | grep -q "Old Notes" && fail "the old note's shortcut outlived the uninstallation"
# What the demo no longer ships and the upgrade left is warned of, with the
# setting that removes it; the files the demo ships again are not.
grep -qxF "Warning: 5 of the old installation's files, shortcuts and registry entries stay after the upgrade, though the new version no longer ships them: copying over replaces only what it ships. With must_uninstall_first in the new manifest's flags, the new installer uninstalls the old installation first." out.txt ||
    fail "the copied-over upgrade does not warn of the 5 entries that the demo no longer ships"
has "Left by the upgrade, no longer shipped" \
    "  = C:\\Program Files\\SEA Demo\\oldnotes.txt  ($notes bytes, 2023-03-01 09:00:00)" \
    "  = C:\\Program Files\\SEA Demo\\oldhello.exe  ($hello bytes, 2023-03-01 09:00:00)" \
    "  = C:\\Program Files\\Common Files\\Example Software\\oldcommon.ini  ($common bytes, 2023-03-01 09:00:00)"
[ "$(section "Left by the upgrade, no longer shipped" | grep -cE '^  = C:\\users\\.*\\SEA Demo Old (Notes|Hello)\.LNK  \(')" -eq 2 ] ||
    fail "the old shortcuts are not both among what the upgrade left"
grep -q "downgrade" out.txt && fail "an upgrade to a higher version is warned of as a downgrade"
if [ "${SEA_WINE_ARCH:-$(sh "$(dirname "$0")/../../tools/wine-arch")}" = win64 ]; then
    head -n 1 report.txt | grep -qF "Note: tried with the x86-64 build of the same installer program" ||
        fail "the x86-64 route of both installers is not named first"
fi
[ $failures -eq 0 ] || { echo "  the copied-over upgrade's report:"; sed 's/^/    /' out.txt; }

# The old build over the demo: a downgrade, and the demo's note with its
# shortcut left, which the old build does not ship; still a clean try.
before=$failures
try 0 "The uninstallation left nothing behind." try old/setup.exe --over demo/setup.exe --report downgrade.html
grep -qxF 'Warning: this is a downgrade: the installed version 1.0 is newer than 0.9, as the installer compares versions (its question says "A newer version of SEA Demo is installed").' out.txt ||
    fail "the downgrade is not warned of"
[ "$(grep -n '^Warning: this is a downgrade' out.txt | cut -d: -f1)" -lt "$(grep -n '^Installing old/setup.exe over it' out.txt | cut -d: -f1)" ] ||
    fail "the downgrade is not warned of before the old build is installed over the demo"
grep -qxF "Warning: 2 of the old installation's files, shortcuts and registry entries stay after the upgrade, though the new version no longer ships them: copying over replaces only what it ships. With must_uninstall_first in the new manifest's flags, the new installer uninstalls the old installation first." out.txt ||
    fail "the downgrade does not warn of the demo's note and its shortcut"
has "Left by the upgrade, no longer shipped" \
    "  = C:\\Program Files\\SEA Demo\\docs\\notes.txt  ($notes bytes, 2024-06-01 12:00:00)"
section "Left by the upgrade, no longer shipped" | grep -qE '^  = C:\\users\\.*\\SEA Demo Notes\.LNK  \(' ||
    fail "the demo's note shortcut is not among what the downgrade left"
# Its page names both warnings in the verdict, passed, and shows no step of
# a plain try as not run.
grep -qF '<section id="verdict" class="passed warned" data-status="0">' downgrade.html ||
    fail "the downgrade's page does not pass with warnings"
grep -qF '<li>This is a downgrade: the installed version 1.0 is newer than 0.9' downgrade.html ||
    fail "the downgrade's page does not name the downgrade"
grep -qF '<section id="upgrade-dropped" class="changes warned">' downgrade.html ||
    fail "the downgrade's page does not mark what the upgrade left"
grep -qE 'Not run|Not reached' downgrade.html && fail "the downgrade's page shows a section as not run or not reached"
[ $failures -eq "$before" ] || { echo "  the downgrade's report:"; sed 's/^/    /' out.txt; }

# Uninstalling first, answered, with pictures: the new installer asks, and
# removes the old installation with its questions, the shared files among
# them, before it installs.
before=$failures
printf 'expect\npress Yes\nexpect\npress #1001\nexpect\npress #1001\n' > first/answers.txt
printf 'expect\npress Yes\nexpect\npress Yes\nexpect\npress Yes\nexpect\npress Yes\nexpect\npress OK\n' >> first/answers.txt
printf 'expect\npress OK\n' >> first/answers.txt
try 0 "The uninstallation left nothing behind." try first/setup.exe first/answers.txt --over old/setup.exe --pictures pictures
for line in "Installing first/setup.exe over it (answering from first/answers.txt)" \
            '  | window "Previous Installation Found"' \
            '  |   text "An older version of SEA Demo is installed at:\r\nC:\\Program Files\\SEA Demo\r\n\r\nYou must uninstall the previous installation first.\r\nDo you wish to do this now?"' \
            '  | window "Uninstall Successful"' \
            "The shared-file counts are as they were before the old installation."; do
    grep -qxF -- "$line" out.txt || fail "the upgrade that uninstalls first has no line: $line"
done
has "The upgrade removed" "  - C:\\Program Files\\SEA Demo\\oldnotes.txt  ($notes bytes, 2023-03-01 09:00:00)" \
    "  - C:\\Program Files\\Common Files\\Example Software\\oldcommon.ini  ($common bytes, 2023-03-01 09:00:00)"
section "The upgrade removed" | grep -qE '^  - C:\\users\\.*\\SEA Demo Old Notes\.LNK  \(' ||
    fail "the old note's shortcut is not removed by the upgrade that uninstalls first"
has "The upgrade added" "  + C:\\Program Files\\SEA Demo\\docs\\notes.txt  ($notes bytes, 2024-06-01 12:00:00)"
has "Shared-file counts before and after the upgrade" "  = $counts\\democommon.ini = dword:00000001" \
    "  - $counts\\oldcommon.ini = dword:00000001"
sed -n '/^Uninstalling with: /,$p' out.txt | grep -q "oldcommon" &&
    fail "the shared file that the old installation's removal deleted is reported after the uninstallation"
picture=$(section "Pictures of the new installer's windows" | sed -n 's/^  \([0-9][0-9]-Previous Installation Found\.png\)  (\([0-9x]*\))$/\1|\2/p')
if [ -z "$picture" ]; then
    fail "the previous-installation question is not among the pictures"
else
    [ "$(identify -format '%m %wx%h' "pictures/${picture%|*}")" = "PNG ${picture#*|}" ] ||
        fail "pictures/${picture%|*} is not a PNG of ${picture#*|}"
fi
section "Pictures of the old installer's windows" | grep -qE '^  01-' || fail "the old installer's windows are not pictured first"
grep -q "^Warning: " out.txt && fail "an upgrade that uninstalls the old installation first warns"
[ $failures -eq "$before" ] || { echo "  the report of the upgrade that uninstalls first:"; sed 's/^/    /' out.txt; }

# An OLD that is no installer is refused before Wine starts.
try 1 "sea: old/demo.toml: not an installer: not a Windows program" try demo/setup.exe --over old/demo.toml
grep -q "preparing the Wine sandbox" errors.txt && fail "an OLD that is no installer is refused only after Wine started"
[ $failures -eq 0 ]
