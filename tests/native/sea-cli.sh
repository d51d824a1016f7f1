#!/bin/sh
# The `sea` command line as a packager meets it: one row per command, with
# the exit status it must give and a text its output must hold.
#   sea-cli.sh SEA WORK_DIR
set -u
sea=$1
work=$2
. "$(dirname "$0")/sea-rows.sh"
rm -rf "$work"
mkdir -p "$work/p/out"
cd "$work"
printf 'Licence.\n' > p/licence.txt
printf 'Hello.\n' > p/hello.txt
printf 'placed\n' > p/out/Disk2.SEA
cat > p/app.toml <<'TOML'
product_name = "CLI Product"
default_directory = 'C:\CLI'
licence_file = "licence.txt"
date = 2024-06-01 12:00:00
[[file]]
source = "hello.txt"
TOML
cat > p/disks.toml <<'TOML'
product_name = "CLI Disks"
default_directory = 'C:\CLI'
date = 2024-06-01 12:00:00
[[file]]
source = "out/Disk2.SEA"
TOML
sed 's/^date = .*/compress = false/' p/app.toml > p/plain.toml
cp p/app.toml p/app.before
# Manifests with one fault each: name and line, then the date of one file.
bad() {  # name, the file entry's last line
    printf 'product_name = "Bad"\ndefault_directory = %s\n[[file]]\nsource = "hello.txt"\n%s\n' \
        "'C:\\Bad'" "$2" > "p/$1.toml"
}
bad quoted-date 'date = "2024-06-01 12:00:00"'
bad quoted-day 'date = "2024-06-01"'
bad no-leap-day 'date = "2023-02-29"'
bad early 'date = 1500-01-01'
bad hour 'date = 2024-06-01 25:00:00'
bad month 'date = 2024-13-01'
bad open-quote 'name = "hello.txt'
printf 'product_name = "Bad"\n[file]\nsource = "hello.txt"\n[file]\nsource = "hello.txt"\n' > p/file-twice.toml
printf 'product_name = "Bad"\ndefault_directory = "C:\\Program Files\\Bad"\n' > p/backslash.toml
printf 'flags = ["uninstall_suport"]\nproduct_name = "Bad"\n' > p/flag.toml
printf 'Not a font.\n' > p/notafont.ttf
printf 'product_name = "Bad"\n[[file]]\nsource = "notafont.ttf"\nkind = "font"\n' > p/font.toml
# Products near and beyond what a 32-bit installer holds in memory, as
# sparse files: check and a build of a stored payload go by the sizes alone.
# huge: its one file, decoded and copied, passes the 512 MiB limit. large:
# two files that, decoded with a copy of one (3 x 100 MiB), fit, but that
# would need more than the warning's 384 MiB if they did not compress.
truncate -s 300M p/huge.bin
truncate -s 100M p/large-1.bin
truncate -s 100M p/large-2.bin
printf 'product_name = "Huge"\ndate = 2024-06-01\n[[file]]\nsource = "huge.bin"\n' > p/huge.toml
sed 's/^date = .*/compress = false/' p/huge.toml > p/huge-plain.toml
printf 'product_name = "Large"\ndate = 2024-06-01\n[[file]]\nsource = "large-*.bin"\n' > p/large.toml
bad unknown-key 'sourc = "x"'
bad device 'name = "bin\\Con.txt"'
bad trailing-dot 'name = "trail. "'
bad accented-device "name = 'café\\Prn.txt'"
bad case-twin 'name = "HELLO.TXT"
[[file]]
source = "hello.txt"'
bad shared-twice 'kind = "shared"
[[file]]
source = "hello.txt"
kind = "shared"
[[file]]
source = "hello.txt"
name = "HELLO.TXT"'
# Files at every depth: ** matches no folder, one, or more.
mkdir -p p/deep/a/b p/deep/c
for f in top.txt a/one.txt a/b/two.txt c/three.md a/b/.hidden.txt; do echo x > "p/deep/$f"; done
printf 'product_name = "D"\ndefault_directory = %s\n[[file]]\nsource = "deep/**/*.txt"\nname = "docs"\n' "'C:\\D'" > p/deep.toml
# Warnings of check: no file, a date before 1980.
printf 'product_name = "E"\ndefault_directory = %s\n' "'C:\\E'" > p/empty.toml
bad old-date 'date = 1979-12-31 23:59:59'
bad old-day 'date = 1979-12-31'
# Licence texts: UTF-8 behind a byte-order mark, a character Windows-1252
# lacks, and a file saved in Latin-1.
printf '\357\273\277Licence \303\251t\303\251.\n' > p/bom.txt
printf 'One\nTwo \342\206\222 three \342\230\203\n\342\234\223 \342\202\254\n' > p/arrow.txt
printf 'One\nLicence \351t\351.\n' > p/latin1.txt
for text in bom arrow latin1; do
    printf 'product_name = "T"\ndefault_directory = %s\nlicence_file = "%s.txt"\n' "'C:\\T'" $text > "p/text-$text.toml"
done
sed -i 's/^default_directory/flags = ["uninstall_support"]\ndefault_directory/' p/shared-twice.toml
# The architecture: stand-ins for the two stubs (the headers of a Windows
# program with its machine, i386 or amd64, and four zero bytes), manifests
# that choose each, and one that names the architecture as other tools do.
stand_in() {  # file, machine as two octal escapes
    { printf 'MZ'; head -c 58 /dev/zero; printf '\100\0\0\0PE\0\0'"$2"; head -c 18 /dev/zero
      printf '\013\001'; head -c 10 /dev/zero; } > "$1"
}
stand_in p/i386.exe '\114\001'
stand_in p/amd64.exe '\144\206'
stand_in p/arm64.exe '\144\252'
sed 's/^date = /architecture = "x86-64"\ndate = /' p/app.toml > p/x64.toml
sed 's/^date = /architecture = "x86"\ndate = /' p/app.toml > p/x86.toml
sed 's/^date = /architecture = "x64"\ndate = /' p/app.toml > p/x64-wrong.toml
# A hostile installer: texts with terminal escapes (clear the screen, retitle
# the window, ring the bell), and a record name with them and with a byte the
# code page leaves undefined, put into the stored payload by hand.
printf 'x\n' > p/hostile-name.txt
cat > p/hostile.toml <<'TOML'
product_name = "Hostile"
default_directory = 'C:\Hostile'
version = "1\u001b[2J"
licence = "Terms\u001b]0;owned\u0007\nmore\u007f"
compress = false
date = 2024-06-01 12:00:00
[[file]]
source = "hostile-name.txt"
shortcuts = ["desktop"]
label = "lab\u001b[31mel"
TOML
"$sea" build p/hostile.toml -o hostile.exe > /dev/null &&
    perl -pi -e 's/hostile-name\.txt/\x1b[2J\x81\x07\x7f\xe9name.txt/' hostile.exe
# Listings: a label counts for a program with shortcuts and for a font, and
# is left out elsewhere; paths and keys keep their backslashes single, but
# where one could be read as an escape.
printf 'trueglyphs' > p/mono.ttf
cat > p/rows.toml <<'TOML'
product_name = "Rows"
default_directory = 'C:\Program Files\Rows'
product_registry = 'Software\Rows\new\'
flags = ["uninstall_support"]
date = 2024-06-01 12:00:00
[[file]]
source = "hello.txt"
shortcuts = ["desktop", "start_menu"]
label = "Say Hello"
[[file]]
source = "hello.txt"
name = "quiet.txt"
label = "Not Used"
[[file]]
source = "hello.txt"
name = "common.txt"
kind = "shared"
label = "Not Used Either"
[[file]]
source = "mono.ttf"
kind = "font"
label = "Rows Mono"
TOML

failures=0
# status | text the output holds | arguments
run_rows '|' <<'ROWS'
1|would replace the manifest|build p/app.toml -o p/app.toml
1|would replace the source p/licence.txt|build p/app.toml -o p/licence.txt
1|would replace the source p/hello.txt|build p/app.toml -o p/../p/hello.txt
1|would replace the source p/out/Disk2.SEA|build p/disks.toml -o p/out/setup.exe
0|usage: sea build MANIFEST|build --help
0|usage: sea list FILE|list -h
0|Writes the installer's files below DIR|extract --help
0|usage: sea extract FILE [-C DIR]|help extract
0|installer program (i686)    sha256 |--version
0|1 file|build p/app.toml --level=fast -o app-fast.exe
0|1 part|build p/app.toml --disk-size=1MiB -o app-disks.exe
2|--disk-size needs a size|build p/app.toml --disk-size=1KiB2
2|--disk-size needs a size|build p/app.toml --disk-size 3GB
2|--disk-size needs a size|build p/app.toml --disk-size 12parsecs
2|build has no option --levl; did you mean --level?|build p/app.toml --levl=fast
2|build has no option --sign-certificate; its options are -o FILE, --level fast|build p/app.toml --sign-certificate c.pem
2|--disk-size SIZE, --stub FILE, --architecture x86|build p/app.toml --sign-certificate c.pem
2|x86-64, --sign-cert FILE, --sign-key FILE|build p/app.toml --sign-certificate c.pem
2|extract has no option -o (that is build's); did you mean -C DIR?|extract app-fast.exe -o out
2|usage: sea extract FILE [-C DIR]|extract app-fast.exe -o out
2|check has no option -o (that is build's); its options are --stub FILE|check p/app.toml -o x.exe
2|info has no option -C (that is extract's); it takes none|info app-fast.exe -C out
2|unknown command buidl; did you mean build?|buidl p/app.toml
2|--disk-size 1.44MB: sizes are whole numbers|build p/app.toml --disk-size 1.44MB
2|sea: --sandbox is auto or required, not maybe|try app-fast.exe --sandbox=maybe
0|1 file|build p/quoted-date.toml -o quoted.exe
0|2024-06-01 12:00:00|list quoted.exe
0|1 file|build p/quoted-day.toml -o quoted-day.exe
1|p/no-leap-day.toml:3: file #1 (hello.txt): date: must be a local date and time|build p/no-leap-day.toml -o x.exe
1|p/early.toml:3: file #1 (hello.txt): date: Windows file dates start in 1601|build p/early.toml -o x.exe
1|p/hour.toml:5: the time's hour is 25: it runs from 0 to 23|build p/hour.toml -o x.exe
1|p/month.toml:5: the date's month is 13: it runs from 1 to 12|check p/month.toml
1|p/open-quote.toml:5: a text is not closed on its line: its closing quote is missing|check p/open-quote.toml
1|p/file-twice.toml:4: [file] again: each file is a [[file]] table, with double brackets|check p/file-twice.toml
1|p/backslash.toml:2: in a "..." text a backslash begins an escape, and \P is none|check p/backslash.toml
1|p/flag.toml:1: flags: unknown option "uninstall_suport"; did you mean uninstall_support?|check p/flag.toml
0|kind = "font", but notafont.ttf begins like no font|check p/font.toml
0|kind = "font", but notafont.ttf begins like no font|build p/font.toml -o font.exe
1|the installer would hold at least 629,145,782 bytes (600 MiB) in memory at once (the decoded payload and a copy of its largest file), more than the 536,870,912 bytes (512 MiB) that a 32-bit installer can count on; split the product|check p/huge.toml
1|the installer would hold 629,145,782 bytes (600 MiB) in memory at once|build p/huge-plain.toml -o huge.exe
0|sea: warning: the installer will hold up to 421,082,085 bytes (402 MiB) in memory at once (how well the files compress decides|check p/large.toml
1|p/unknown-key.toml:3: file #1 (hello.txt): unknown key "sourc" (source, name, kind, shortcuts, label or date); did you mean source?|build p/unknown-key.toml -o x.exe
1|p/device.toml:3: file #1 (hello.txt): name "bin\Con.txt": "Con.txt" is a name that Windows keeps for a device|build p/device.toml -o x.exe
1|name "café\Prn.txt": "Prn.txt" is a name that Windows keeps for a device|build p/accented-device.toml -o x.exe
0|sea: warning: --level does nothing here: the manifest says compress = false|build p/plain.toml --level best -o plain.exe
1|"trail. " ends in a dot or a blank, which Windows drops from names|build p/trailing-dot.toml -o x.exe
1|p/case-twin.toml:6: file #2 (hello.txt): name "hello.txt" is the same file to Windows as "HELLO.TXT" (p/case-twin.toml:3: file #1 (hello.txt))|build p/case-twin.toml -o x.exe
0|3 files|build p/shared-twice.toml -o shared.exe
1|the stub p/licence.txt is not a Windows program|build p/app.toml --stub p/licence.txt -o x.exe
1|p/x64-wrong.toml:4: architecture: "x64" is not an architecture (they are x86 and x86-64); did you mean x86-64?|check p/x64-wrong.toml
2|--architecture: "amd64" is not an architecture (they are x86 and x86-64); did you mean x86-64?|build p/app.toml --architecture amd64
2|info has no option --architecture (that is build's and check's)|info app-fast.exe --architecture x86
1|the stub p/i386.exe is an x86 program, but the installer is to be x86-64 (--architecture x86-64); give the stub of that architecture|build p/app.toml --stub p/i386.exe --architecture x86-64 -o x.exe
1|the stub p/amd64.exe is an x86-64 program, but the installer is to be x86 (p/x86.toml: architecture = "x86")|build p/x86.toml --stub p/amd64.exe -o x.exe
1|the stub p/arm64.exe is a program for another machine (0xAA64), but the installer is to be x86-64|check p/x64.toml --stub p/arm64.exe
0|1 file|build p/x64.toml --stub p/amd64.exe -o x64-stand-in.exe
0|architecture       x86-64 (64-bit Windows only)|info x64-stand-in.exe
0|1 file|build p/x64.toml --architecture x86 --stub p/i386.exe -o x86-stand-in.exe
0|1 file, x86 (32-bit; runs on 32- and 64-bit Windows)|list x86-stand-in.exe
0|1 file; payload|verify x86-stand-in.exe
0|; x86 (32-bit; runs on 32- and 64-bit Windows)|verify x86-stand-in.exe
1|setting architecture: x86|diff x86-stand-in.exe x64-stand-in.exe --brief
0|1 file|build p/app.toml --stub p/amd64.exe -o stub-decides.exe
0|1 file, x86-64 (64-bit Windows only)|list stub-decides.exe
0|1 file|build p/x64.toml -o x64-carried.exe
0|architecture       x86-64 (64-bit Windows only)|info x64-carried.exe
0|architecture       x86 (32-bit; runs on 32- and 64-bit Windows)|info app-fast.exe
0|p/huge.toml: builds|check p/huge.toml --architecture x86-64
0|0 files|build p/text-bom.toml -o bom.exe
0|licence text       "Licence été.\r\n"|info bom.exe
1|p/text-arrow.toml:3: licence_file (arrow.txt): the characters U+2192 "→" (line 2 of arrow.txt, column 5), U+2603 "☃" (line 2 of arrow.txt, column 13) and U+2713 "✓" (line 3 of arrow.txt, column 1) have no place in the Windows-1252 code page|build p/text-arrow.toml -o x.exe
1|p/text-latin1.toml:3: licence_file (latin1.txt): is not valid UTF-8 (line 2 of latin1.txt, column 9: the byte 0xE9)|build p/text-latin1.toml -o x.exe
0|3 files|build p/deep.toml -o deep.exe
0|docs\a\b\two.txt|list deep.exe
0|docs\a\one.txt|list deep.exe
0|docs\top.txt|list deep.exe
0|setup.toml written|init new
1|sea: new/setup.toml exists already; init writes only a new one|init new
0|new/setup.toml: builds|check new/setup.toml
0|program          41  2024-06-01 12:00:00  -                   readme.txt  <- new/files/readme.txt|check new/setup.toml
0|1 file|build new/setup.toml -o new.exe
0|sea: warning: the manifest names no file|check p/empty.toml
0|sea: warning: the manifest names no file|build p/empty.toml -o empty.exe
0|is dated 1979-12-31 23:59:59, before 1980|check p/old-date.toml
0|is dated 1979-12-31 00:00:00, before 1980|check p/old-day.toml
1|sea: p/early.toml:3: file #1 (hello.txt): date: Windows file dates start in 1601|check p/early.toml
1|the stub p/licence.txt is not a Windows program|check p/app.toml --stub p/licence.txt
1|sea: missing.toml: cannot read the manifest: No such file or directory|build missing.toml
1|sea: p: a directory, not an installer|list p
1|sea: p/licence.txt: not an installer: not a Windows program|info p/licence.txt
0|version            "1\x1B[2J"|info hostile.exe
0|licence text       "Terms\x1B]0;owned\x07\r\nmore\x7F"|info hostile.exe
0|\x1B[2J\x81\x07\x7Féname.txt  "lab\x1B[31mel"|list hostile.exe
1|refusing to extract "\x1B[2J\x81\x07\x7Féname.txt" (record 1)|extract hostile.exe -C hostile-out
ROWS
# The listings whole: the header row, and the labels that count.
same() {  # what, expected, actual
    [ "$2" = "$3" ] && return
    echo "FAIL $1:"
    printf '%s\n' "$3" | sed 's/^/    /'
    echo "  want:"
    printf '%s\n' "$2" | sed 's/^/    /'
    failures=$((failures + 1))
}
"$sea" build p/rows.toml -o rows.exe > /dev/null || { echo "FAIL p/rows.toml does not build"; failures=$((failures + 1)); }
same "sea list rows.exe" "$(cat <<'LIST'
kind           size  date                 shortcuts           name  label
program           7  2024-06-01 12:00:00  desktop,start_menu  hello.txt  "Say Hello"
program           7  2024-06-01 12:00:00  -                   quiet.txt
shared            7  2024-06-01 12:00:00  -                   common.txt
font             10  2024-06-01 12:00:00  -                   mono.ttf  "Rows Mono"
4 files, x86 (32-bit; runs on 32- and 64-bit Windows)
LIST
)" "$("$sea" list rows.exe 2>&1)"
same "sea check p/rows.toml" "$(cat <<'CHECK'
kind           size  date                 shortcuts           name  label  <- source
program           7  2024-06-01 12:00:00  desktop,start_menu  hello.txt  "Say Hello"  <- p/hello.txt
program           7  2024-06-01 12:00:00  -                   quiet.txt  <- p/hello.txt
shared            7  2024-06-01 12:00:00  -                   common.txt  <- p/hello.txt
font             10  2024-06-01 12:00:00  -                   mono.ttf  "Rows Mono"  <- p/mono.ttf
4 files, 31 bytes
p/rows.toml: builds
CHECK
)" "$("$sea" check p/rows.toml 2>&1)"
same "the keys of sea info rows.exe" "$(cat <<'INFO'
default directory  "C:\Program Files\Rows"
product registry   "Software\Rows\\new\\"
INFO
)" "$("$sea" info rows.exe 2>&1 | grep -e '^default directory' -e '^product registry')"
# Nothing of the hostile installer reaches the terminal as a control
# character or as bytes that are no UTF-8.
for command in info list verify "extract -C hostile-out" "diff app-fast.exe"; do
    # shellcheck disable=SC2086
    shown=$("$sea" $command hostile.exe 2>&1)
    if printf '%s' "$shown" | LC_ALL=C tr -d '\n' | LC_ALL=C grep -q "$(printf '[\001-\037\177]')" ||
        ! printf '%s' "$shown" | iconv -f UTF-8 -t UTF-8 > /dev/null 2>&1; then
        echo "FAIL sea $command hostile.exe shows a control character or a byte that is no UTF-8:"
        printf '%s\n' "$shown" | od -c | sed 's/^/    /'
        failures=$((failures + 1))
    fi
done
# A command's help and its refusals name that command's options only.
for words in "list --help" "help extract" "help diff" "extract app-fast.exe -o out"; do
    # shellcheck disable=SC2086
    case $("$sea" $words 2>&1) in
        *"sea build"* | *"--timeout"*) echo "FAIL sea $words shows other commands"; failures=$((failures + 1)) ;;
    esac
done
# The progress bar shows on a terminal only, once a build has taken a
# second, and never with --quiet: a quick build prints its summary alone; a
# slow one (incompressible bytes, best level) shows the compression's bar.
head -c 16000000 /dev/urandom > p/slow.bin
printf 'product_name = "Slow"\ndate = 2024-06-01\n[[file]]\nsource = "slow.bin"\n' > p/slow.toml
on_terminal() { script -qec "$*" /dev/null 2>&1 | tr '\r' '\n'; }
# mode (terminal or plain) | the bar: yes, or no (nothing of progress) | arguments
progress_rows() {
    while IFS='|' read -r mode want words; do
        [ -n "$mode" ] || continue
        # shellcheck disable=SC2086
        case $mode in
            terminal) output=$(on_terminal "$sea" $words) ;;
            *) output=$("$sea" $words 2>&1) ;;
        esac
        case $output in
            *"compressing ["*"%"*) bar=yes ;;
            *reading* | *compressing* | *writing* | *packing*) bar=stray ;;
            *) bar=no ;;
        esac
        if [ "$bar" != "$want" ]; then
            echo "FAIL progress of sea $words ($mode): $bar, want $want:"
            printf '%s\n' "$output" | sed 's/^/    /'
            failures=$((failures + 1))
        else
            echo "ok   progress of sea $words ($mode): $bar"
        fi
    done
}
progress_rows <<'ROWS'
plain|no|build p/slow.toml -o slow-plain.exe
terminal|no|build p/deep.toml -o quick.exe --level best
terminal|yes|build p/slow.toml -o slow.exe --level best
terminal|no|build p/slow.toml -o slow-quiet.exe --quiet
ROWS
# What the refusals left alone.
[ ! -e huge.exe ] || { echo "FAIL a product beyond the installer's memory was written"; failures=$((failures + 1)); }
cmp -s p/app.toml p/app.before || { echo "FAIL the manifest was changed"; failures=$((failures + 1)); }
[ "$(cat p/licence.txt)" = "Licence." ] || { echo "FAIL the licence was changed"; failures=$((failures + 1)); }
[ "$(cat p/out/Disk2.SEA)" = "placed" ] || { echo "FAIL the source disk was changed"; failures=$((failures + 1)); }
echo "$failures failed"
[ "$failures" = 0 ]
