#!/bin/sh
# sea try as a packager checks a product end to end without a script: every
# window answered by its title and pictured (the uninstaller's too), one
# step declined once, each shortcut listed with its target and started with
# --launch (a program that cannot start fails the try, and what a started
# program writes is no leftover), the prefix kept as the installation left
# it, the architecture that ran named; an answer script with a typing error
# refused before Wine starts, naming its file and line; and an upgrade
# across architectures refused where no 32-bit code runs.
#   sea-try-launch.sh SEA ROBOT STUB TEMPLATE DEMO_MANIFEST DEMO_PROGRAMS WORK
set -u
sea=$1 robot=$2 stub=$3 template=$4 manifest=$5 programs=$6 work=$7
here=$(cd "$(dirname "$0")" && pwd)
. "$here/try-rows.sh"
rm -rf "$work" && mkdir -p "$work/broken"
cd "$work"

demo=$work/demo/setup.exe
# The x86-64 installer that sea carries: it runs as it is in a 64-bit
# prefix, also where the machine runs 32-bit code.
SEA_DEMO_PROGRAMS=$programs "$sea" build "$manifest" -o "$demo" --architecture x86-64 > /dev/null ||
    fail "the demo does not build as an x86-64 installer"

# has TEXT: a line of the last output.
has() { grep -qxF -- "$1" out.txt || { fail "no line \"$1\" in:"; sed 's/^/    /' out.txt; }; }
hasnt() { ! grep -qF -- "$1" out.txt || fail "\"$1\" is in the output"; }

try 0 "The uninstallation left nothing behind." try "$demo" --answers accept --launch --pictures pics \
    --keep-installed kept
has "Tried as an x86-64 (64-bit) installer in a 64-bit Wine prefix."
has "Installing $demo in a fresh Wine prefix (answering every window with the button that goes on)"
has "  | > press #1001"
has "  C:\\users\\root\\Desktop\\SEA Demo Hello.LNK -> C:\\Program Files\\SEA Demo\\hello.exe  (in C:\\Program Files\\SEA Demo)"
has "  C:\\users\\root\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\SEA Demo\\SEA Demo Notes.LNK: started and showed a window, \"notes.txt - Notepad\", which closed when asked"
hasnt "Uninstall SEA Demo.LNK: "
has "Uninstalling with: \"C:\\Program Files\\SEA Demo\\Uninstall.EXE\" /u:\"SEA Demo\""
for picture in "Self-Extracting Archive v2.4" "End-User License Agreement" "Important Information" \
    "Installation Complete" "notes.txt - Notepad" "Uninstall" "Delete shared file_"; do
    ls pics | grep -q -- "-$picture.png" || fail "no picture of \"$picture\" in: $(ls pics | tr '\n' ' ')"
done
[ -f "kept/drive_c/Program Files/SEA Demo/docs/notes.txt" ] || fail "--keep-installed kept no installation"

# Declined once, the readme ends the installation, which leaves nothing to
# uninstall.
try 1 "  | > press #1003" try "$demo" --answers decline-at=readme
has "Installing $demo in a fresh Wine prefix (declining the readme (Abort) once, answering the rest with the button that goes on)"

# A shortcut to a program that is no program fails the try.
printf 'The program.\n' > broken/tool.exe
cat > broken/broken.toml <<'TOML'
product_name = "Broken"
default_directory = 'C:\Program Files\Broken'
flags = ["uninstall_support"]
[[file]]
source = "tool.exe"
shortcuts = ["desktop"]
label = "Broken Tool"
TOML
"$sea" build broken/broken.toml -o broken/setup.exe --stub "$stub" > /dev/null || fail "the broken product does not build"
try 1 "A shortcut's program could not start (see above)." try broken/setup.exe --launch
grep -q "Broken Tool.LNK: could not start: error 193" out.txt || { fail "no reason why the tool could not start:"; cat out.txt; }

# An answer script is checked before Wine starts.
printf 'expect\npres Yes\n' > answers.txt
expect 1 "sea: answers.txt:2: unknown step \"pres\" (did you mean press?); the steps are run, expect, press, esc, close, leave, folder, pass, hold, release, read, class, sleep, fontchange, env, screen, answer, link, launch" \
    try "$demo" answers.txt --robot "$robot" --template "$work/no-template"
[ ! -e "$work/no-template" ] || fail "Wine's sandbox was made for a script that is refused"
expect 2 "sea: --answers answers without a script: give ANSWERS or --answers, not both" \
    try "$demo" answers.txt --answers accept --template "$work/no-template"

# An upgrade across architectures needs a machine that runs 32-bit code;
# elsewhere it is refused before Wine starts.
SEA_DEMO_PROGRAMS=$programs "$sea" build "$manifest" -o "$work/demo32/setup.exe" > /dev/null ||
    fail "the demo does not build on the carried x86 stub"
if [ "$(SEA_WINE_ARCH= "$here/../../tools/wine-arch")" = win64 ]; then
    expect 1 "sea: --over: $work/demo32/setup.exe is an x86 installer and $demo an x86-64 one, and this machine runs no 32-bit code under Wine, so the upgrade across the two architectures cannot be tried here; try it where 32-bit code runs" \
        try "$demo" --over "$work/demo32/setup.exe" --robot "$robot" --template "$work/no-template"
    [ ! -e "$work/no-template" ] || fail "Wine's sandbox was made for an upgrade that is refused"
fi

[ "$failures" -eq 0 ] && echo "sea try answers and launches: all passed"
[ "$failures" -eq 0 ]
