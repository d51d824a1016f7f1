#!/bin/sh
# sea try as a packager uses it: the demo installs and uninstalls without a
# trace, and once more answered, with a picture of every window, its font
# registration listed; a product whose post-uninstallation batch writes a
# file is named with that file and fails; a cancelled installation and a
# product without an uninstaller fail, each saying why; a product of an
# accented publisher is reported in UTF-8 throughout, with the value that it
# overwrote and deleted reported as lost; an installer on the shipped 32-bit
# stub is tried behind the x86-64 one where this machine runs no 32-bit code,
# and the report says so first; the report pages of the answered demo and of
# the leaky product, as headless Chromium builds them, hold every section,
# every picture and the leftover; and what is no installer, a machine without
# Wine, pictures that cannot be taken or a page that cannot be written, is
# told plainly.
#
# Each PART is a CTest test of its own, so that the tries run side by side:
# automatic, leaky, first-template, accent, shipped, answered and refusals
# (the last tries nothing under Wine). Each builds only the products it tries.
#   sea-try.sh SEA ROBOT STUB TEMPLATE DEMO_MANIFEST DEMO_PROGRAMS WORK PART
set -u
sea=$1 robot=$2 stub=$3 template=$4 manifest=$5 programs=$6 work=$7 part=$8
here=$(cd "$(dirname "$0")" && pwd)
. "$here/try-rows.sh"
rm -rf "$work" && mkdir -p "$work/leaky" "$work/plain" "$work/accent"
cd "$work"

# page FILE ARGUMENTS...: the report page FILE as headless Chromium builds
# it, checked by report-dom.py with ARGUMENTS. Chromium keeps its profile in
# the work folder, not in the home folder.
page() {
    file=$1
    shift
    if ! command -v chromium > /dev/null; then
        fail "chromium is not installed (on Debian: apt-get install chromium; tools/setup-debian.sh installs it), so $file is not checked in a browser"
        return
    fi
    [ -s "$file" ] || { fail "no report page $file"; return; }
    HOME=$work/browser timeout 120 chromium --headless --no-sandbox --disable-gpu --user-data-dir="$work/browser/profile" \
        --dump-dom "file://$work/$file" > "$file.dom" 2> "$file.log" ||
        { fail "chromium cannot load $file:"; tail -n 5 "$file.log"; return; }
    python3 "$here/report-dom.py" "$@" < "$file.dom" || fail "the report page $file, as Chromium builds it, is wrong"
}

demo=$work/demo/setup.exe
build_demo() {
    SEA_DEMO_PROGRAMS=$programs "$sea" build "$manifest" -o "$demo" --stub "$stub" > /dev/null || fail "the demo does not build"
}
printf 'The program.\n' > leaky/tool.exe
cat > leaky/leaky.toml <<'TOML'
product_name = "Leaky"
default_directory = 'C:\Program Files\Leaky'
flags = ["uninstall_support"]
uninstall_batch2 = 'echo left behind > %3\leak.txt'
[[file]]
source = "tool.exe"
TOML
sed -e 's/Leaky/Plain/g' -e 's/"uninstall_support"//' -e '/uninstall_batch2/d' leaky/leaky.toml > plain/plain.toml
# Its installation batch also writes to a host file through Wine's
# \\?\unix\ paths, which the sandbox keeps from the host.
mkdir -p host
escape=$work/host/escape.txt
unix_path=$(printf %s "$escape" | tr / '\\')
printf '%s\n' "batch_after = 'echo escaped > \\\\?\\unix$unix_path'" > leaky/batch.toml
sed -i '/^flags/r leaky/batch.toml' leaky/leaky.toml
cp leaky/tool.exe plain/
build_leaky() {
    "$sea" build leaky/leaky.toml -o leaky/setup.exe --stub "$stub" > /dev/null || fail "the leaky product does not build"
}
# The plain product is built on the stub that ships, the one inside sea,
# and signed.
build_plain() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=SEA Try Test" -keyout plain/key.pem \
        -out plain/cert.pem > /dev/null 2>&1 || fail "no certificate for the plain product"
    "$sea" build plain/plain.toml -o plain/setup.exe --sign-cert plain/cert.pem --sign-key plain/key.pem > /dev/null ||
        fail "the plain product does not build"
}
cp leaky/tool.exe accent/
cat > accent/accent.toml <<'TOML'
product_name = "Café Zoé"
publisher = "Société Générale"
default_directory = 'C:\Program Files\Cafe Zoe'
flags = ["uninstall_support"]
welcome = "Welcome to <product>, by Société Générale."
batch_after = 'reg add "HKLM\Software\Microsoft\Windows NT\CurrentVersion" /v RegisteredOrganization /d Zoe /f'
uninstall_batch2 = 'reg delete "HKLM\Software\Microsoft\Windows NT\CurrentVersion" /v RegisteredOrganization /f'
[[file]]
source = "tool.exe"
name = "outil-été.exe"
[[file]]
source = "tool.exe"
name = "commun-été.ini"
kind = "shared"
TOML
printf 'expect\npress Yes\nexpect\npress OK\n' > accent/answers.txt
build_accent() {
    "$sea" build accent/accent.toml -o accent/setup.exe --stub "$stub" > /dev/null || fail "the accented product does not build"
}
printf 'expect\npress No\n' > leaky/cancel.txt

part_automatic() {
build_demo
try 0 "The uninstallation left nothing behind." try "$demo" --pictures automatic
# Automatic mode shows the background window, at the screen's size, and
# then the progress dialog (while the font is unpacked).
pictures=$(sed -n '/^Pictures of the installer/,/^The installation added/p' out.txt | grep '^  [0-9]' | tr '\n' '|')
[ "$pictures" = "  01-untitled.png  (1024x768)|  02-Installing....png  (396x123)|" ] &&
    [ "$(identify -format '%m %wx%h' automatic/01-untitled.png)" = "PNG 1024x768" ] ||
    { fail "automatic mode's pictures are not the background window and the progress dialog:"; sed 's/^/    /' out.txt; }
# hello.exe's size is that of the tree's own build (i686 or x86-64).
hello_bytes=$(stat -c %s "$programs/hello.exe")
grep -qF "  + C:\\Program Files\\SEA Demo\\hello.exe  ($hello_bytes bytes, 2024-06-01 12:00:00)" out.txt ||
    fail "the demo's report does not list hello.exe as added"
grep -qF '  + HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\SEA Demo > DisplayName = "SEA Demo"' out.txt ||
    fail "the demo's report does not list its uninstall entry"
sed -n '/^Fonts registered (1):$/,/^[^ ]/p' out.txt |
    grep -qxF '  + HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts > SEA Demo Sans (TrueType) = "SEADemoSans.ttf"' ||
    { fail "the demo's report does not list its font registration:"; sed 's/^/    /' out.txt; }
# The template was made by the test fixture: this is not the first time.
grep -q "the first time" errors.txt && fail "a template that exists is prepared \"the first time\""
}

part_leaky() {
build_leaky
try 1 "The uninstallation left behind (1):" try leaky/setup.exe --report leaky.html
grep -qE '^  \+ C:\\leak\.txt  \([0-9]+ bytes, ' out.txt || fail "the leaky product's file is not named as left behind"
grep -qxF "The report page is leaky.html" out.txt || fail "the leaky product's try does not name its report page"
page leaky.html --status 1 --left 'C:\leak.txt'
if grep -q "Wine runs without the sandbox" errors.txt; then
    echo "note: no sandbox here ($(cat errors.txt | grep 'without the sandbox')); the host file is not checked"
    rm -f "$escape"
elif [ -e "$escape" ]; then
    fail "a batch under sea try wrote to the host through \\\\?\\unix\\: $escape"
fi
}

part_first_template() {
build_leaky
# The first try of a machine makes its template, inside the sandbox that
# binds the template's folder (which then cannot be removed, only emptied).
expect 1 "The installation registered no uninstaller: it did not complete (it was cancelled, or it failed; see what the installer showed), so all it added stays." \
    try leaky/setup.exe leaky/cancel.txt --robot "$robot" --template "$work/first-template"
grep -qxF "sea: preparing the Wine sandbox in $work/first-template (the first time takes a minute)" errors.txt ||
    fail "a new template is not prepared \"the first time\""
}

part_accent() {
build_accent
before=$failures
try_accent() {
    try 1 "What was there before the installation and is gone or changed after the uninstallation (1):" \
        try accent/setup.exe accent/answers.txt
}
try_accent
# The value is overwritten and deleted by the product's batches, which
# Wine's interpreter runs. Once, on a heavily loaded machine, the
# uninstaller's batch left no sign of having run (no output, the value
# still there) while the rest of the uninstallation went as it should: that
# is Wine failing to run a program, not the report. The run is shown, with
# what its programs wrote to either stream, and made once more.
if ! sed -n '/^The uninstaller showed:$/,/^[^ ]/p' out.txt | grep -qxF '  | reg: The operation completed successfully'; then
    echo "note: the uninstaller's batch of the accented product did not run; that run was:"
    sed 's/^/    /' out.txt
    failures=$before
    try_accent
fi
for line in '  |   text "Welcome to Café Zoé, by Société Générale."' \
            '  + C:\Program Files\Cafe Zoe\outil-été.exe  (13 bytes, ' \
            '  + C:\Program Files\Common Files\Société Générale\' \
            '  + HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs > C:\Program Files\Common Files\Société Générale\commun-été.ini = dword:00000001' \
            '  + HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Café Zoé > Publisher = "Société Générale"' \
            '/u:"Café Zoé"'; do
    grep -qF -- "$line" out.txt || fail "the accented product's report has no line: $line"
done
grep -q "^The uninstallation left behind" out.txt && fail "the accented product's report names something left behind"
grep -qxF '  - HKLM\Software\Microsoft\Windows NT\CurrentVersion > RegisteredOrganization = ""' out.txt ||
    fail "the value that the accented product overwrote and deleted is not reported as lost"
iconv -f UTF-8 -t UTF-8 out.txt > /dev/null 2>&1 || fail "the accented product's report is not UTF-8"
grep -qE '\\x[0-9a-fA-F]|xe9' out.txt && fail "the accented product's report holds escapes"
[ $failures -eq "$before" ] || { echo "  the accented product's report:"; sed 's/^/    /' out.txt; }
}

part_shipped() {
build_plain
# On the shipped stub: where this machine runs no 32-bit code it is tried
# behind the x86-64 stub that sea carries, with sea's own robot, and the
# report's first line says so; the signature is left behind.
expect 1 "The installation registered no uninstaller (the manifest's flags lack uninstall_support), so all it added stays." \
    try plain/setup.exe --template "$template"
grep -qF '  + C:\Program Files\Plain\tool.exe  (13 bytes, ' out.txt || fail "the plain product is not installed"
if [ "${SEA_WINE_ARCH:-$(sh "$(dirname "$0")/../../tools/wine-arch")}" = win64 ]; then
    head -n 1 report.txt | grep -qF "Note: tried with the x86-64 build of the same installer program; what you ship is the 32-bit one. A 64-bit program sees C:\Program Files and the native registry view where the shipped 32-bit one gets C:\Program Files (x86) and the WOW6432Node view." ||
        { fail "the x86-64 route is not named first:"; sed 's/^/    /' out.txt; }
    grep -qxF "The installer's signature is not carried over to the x86-64 build." report.txt ||
        fail "the dropped signature is not named"
fi
grep -qE 'win(32|64)/' out.txt && fail "a message names a path into a build tree"
}

part_answered() {
build_demo
# The demo answered with pictures: every window of the installer in the
# order shown (the progress dialog too, unless it was gone before it could
# be seen), each a PNG listed with its size and cut to its window.
printf 'expect\npress Yes\nexpect\npress #1001\nexpect\npress #1001\nexpect\npress OK\n' > answers.txt
try 0 "The uninstallation left nothing behind." try "$demo" answers.txt --pictures pictures --report demo.html
grep -qxF "Pictures are Wine's rendering with its fonts: wrapping may differ on Windows." out.txt ||
    fail "the pictures' output does not say that wrapping may differ on Windows"
sed -n '/^Pictures of the installer/,/^The installation added/p' out.txt | sed -n 's/^  \([0-9][0-9]-.*\.png\)  (\([0-9x]*\))$/\1|\2/p' > listed.txt
sed 's/|.*//' listed.txt > names.txt
ls pictures > files.txt
titles=$(sed 's/^[0-9]*-//; s/\.png$//' names.txt | grep -vxF "Installing..." | tr '\n' '|')
[ "$titles" = "untitled|Self-Extracting Archive v2.4|End-User License Agreement|Important Information|Installation Complete|" ] ||
    { fail "the installer's pictures are not its windows in order:"; cat names.txt; }
[ "$(sed 's/-.*//' names.txt | tr '\n' ' ')" = "$(seq -f %02g "$(wc -l < names.txt)" | tr '\n' ' ')" ] ||
    fail "the pictures are not numbered in order"
cmp -s names.txt files.txt || { fail "the folder does not hold the pictures listed:"; cat files.txt; }
# The page holds every picture listed, the uninstaller's too if it had any.
sed -n 's/^  \([0-9][0-9]*-.*\.png\)  ([0-9]*x[0-9]*)$/\1/p' out.txt > all-pictures.txt
page demo.html --status 0 --pictures pictures all-pictures.txt
while IFS='|' read -r name size; do
    [ "$(identify -format '%m %wx%h' "pictures/$name")" = "PNG $size" ] || fail "$name is not a PNG of $size"
    case $name in 01-*) continue ;; esac
    # Cut to the window: its frame's dark corner, not the white background
    # window around it, at the bottom right; a caption at the top left.
    corners=$(convert "pictures/$name" -format '%[fx:p{w-1,h-1}.intensity < 0.7] %[fx:p{3,8}.intensity < 0.9]' info:)
    [ "$corners" = "1 1" ] || fail "$name is not cut to its window's frame"
done < listed.txt
# Not blank: the welcome's first line is dark text on the light face of the
# dialog, here about 180 dark pixels of 1680.
welcome="pictures/02-Self-Extracting Archive v2.4.png"
face=$(convert "$welcome" -format '%[fx:p{8,h-8}.intensity > 0.8]' info:)
dark=$(convert "$welcome" -crop 120x14+60+24 +repage -colorspace Gray -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info:)
[ "$face" = 1 ] && [ "${dark:-0}" -ge 60 ] && [ "${dark:-0}" -le 800 ] ||
    fail "the welcome picture shows no text on the dialog's face (face light: $face, dark pixels: $dark)"
}

# What is refused before Wine starts, or what sea cannot run without.
part_refusals() {
build_demo
try 1 "sea: plain/plain.toml: not an installer: not a Windows program" try plain/plain.toml --report refused.html
# The page of a refused try is written too, with the refusal as its verdict.
grep -qF 'data-status="1"' refused.html && grep -qF 'plain/plain.toml: not an installer: not a Windows program' refused.html ||
    fail "the page of a refused try does not give the refusal"
# A page that cannot be written is refused before Wine starts.
try 1 "sea: --report missing/try.html: cannot be written (No such file or directory)" \
    try "$demo" --report missing/try.html
grep -q "preparing the Wine sandbox" errors.txt && fail "sea try prepares Wine before refusing a page it cannot write"
# Without Wine on PATH: the tools are named before anything is tried.
mkdir -p nowine
ln -sf "$(command -v bash)" nowine/bash
PATH=$work/nowine DISPLAY='' "$sea" try "$demo" > out.txt 2>&1
status=$?
[ "$status" -eq 1 ] || fail "sea try without Wine: exit $status, not 1"
grep -qxF "sea: try runs on Linux and needs wine and xvfb-run on PATH (on Debian: apt-get install wine wine64 xvfb); missing: wine, xvfb-run" out.txt ||
    { fail "sea try without Wine does not name what is missing:"; cat out.txt; }
# Without bubblewrap, --sandbox=required refuses before Wine starts.
mkdir -p nobwrap
for tool in bash wine xvfb-run; do ln -sf "$(command -v $tool)" nobwrap/$tool; done
PATH=$work/nobwrap DISPLAY=:99 "$sea" try "$demo" --sandbox=required --template "$template" > out.txt 2>&1
status=$?
[ "$status" -eq 1 ] || fail "sea try --sandbox=required without bubblewrap: exit $status, not 1"
grep -qxF "sea: the sandbox is required, and bubblewrap is not installed (on Debian: apt-get install bubblewrap)" out.txt ||
    { fail "sea try --sandbox=required without bubblewrap does not refuse:"; cat out.txt; }
# Pictures refused before anything is tried: a folder that holds something,
# and a missing tool named with its Debian package.
mkdir -p used && : > used/earlier.png
try 1 "sea: --pictures used: the folder is not empty; give a new or empty one, so that no picture of another try is taken for one of this" \
    try "$demo" --pictures used
mkdir -p noimport
for tool in bash wine xwininfo; do ln -sf "$(command -v $tool)" noimport/$tool; done
PATH=$work/noimport DISPLAY=:99 "$sea" try "$demo" --pictures new > out.txt 2>&1
status=$?
[ "$status" -eq 1 ] || fail "sea try --pictures without import: exit $status, not 1"
grep -qxF "sea: --pictures takes its pictures with xwininfo and ImageMagick's import, and import is not on PATH (on Debian: apt-get install imagemagick)" out.txt ||
    { fail "sea try --pictures without import does not name its package:"; cat out.txt; }
[ ! -e new ] || fail "sea try --pictures without import made the folder"
}

case $part in
    automatic | leaky | accent | shipped | answered | refusals) "part_$part" ;;
    first-template) part_first_template ;;
    *) fail "no part $part" ;;
esac
[ $failures -eq 0 ]
