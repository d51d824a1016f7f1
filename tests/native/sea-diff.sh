#!/bin/sh
# `sea diff` as a packager meets it, on installers that the built sea makes
# on the stub it carries: two builds of one release with SOURCE_DATE_EPOCH
# are the same; each kind of difference is named and exits 1; packing alone
# (level, disks) exits 0; an installer that cannot be read exits 2 and is
# named. One row per run: exit status, a text the output holds, arguments.
#   sea-diff.sh SEA WORK_DIR
set -u
sea=$1
work=$2
. "$(dirname "$0")/sea-rows.sh"
rm -rf "$work"
mkdir -p "$work/v1" "$work/v2" "$work/lone"
cd "$work" || exit 1
printf 'MZ the program, version 1\r\n' > v1/tool.exe
printf 'Read this first.\r\n' > v1/readme.txt
printf 'Dropped in version 2.\r\n' > v1/old.txt
printf 'MZ the program, version 2\r\n' > v2/tool.exe
printf 'Read this first.\r\nThen this.\r\n' > v2/readme.txt
printf 'New in version 2.\r\n' > v2/new.txt
# Enough text for the two levels to compress it differently, and for disks
# of 80,000 bytes beside the stub that it carries (some 64 KB): the payload,
# some 35 KB compressed, spans two of them for a stub from 46 KB to 79 KB.
awk 'BEGIN { for (i = 0; i < 4400; i++) printf "line %d, %d of the manual\r\n", i, i * 7919 % 10007 }' > v1/manual.txt
cp v1/manual.txt v2/manual.txt
# No dates in the manifests: each file's comes from the disk, held back by
# SOURCE_DATE_EPOCH when it is set.
cat > v1.toml <<'TOML'
product_name = "Diff Product"
version = "1.0"
flags = ["uninstall_support"]
licence = "Licence one.\nLicence two.\n"
batch_after = "echo installed"
[[file]]
source = "v1/tool.exe"
shortcuts = ["desktop"]
label = "Tool"
[[file]]
source = "v1/readme.txt"
[[file]]
source = "v1/old.txt"
[[file]]
source = "v1/manual.txt"
TOML
cat > v2.toml <<'TOML'
product_name = "Diff Product"
version = "1.1"
flags = ["uninstall_support", "always_log"]
licence = "Licence one.\nLicence 2.\n"
batch_after = "echo installed > %1\\installed.txt"
[[file]]
source = "v2/tool.exe"
shortcuts = ["desktop"]
label = "The tool"
[[file]]
source = "v2/readme.txt"
[[file]]
source = "v2/new.txt"
[[file]]
source = "v2/manual.txt"
TOML
export SOURCE_DATE_EPOCH=1700000000
build() {  # manifest, output, options...
    manifest=$1 output=$2
    shift 2
    "$sea" build "$manifest" -o "$output" "$@" > /dev/null || echo "FAIL sea build $manifest -o $output $*"
}
build v1.toml a.exe
# The sources change their dates between the two builds of one release.
touch -d @1800000000 v1/*
build v1.toml b.exe
build v1.toml fast.exe --level fast
build v1.toml split/setup.exe --disk-size 80000
build v2.toml v2.exe
SOURCE_DATE_EPOCH= build v1.toml undated.exe
cp split/setup.exe lone/setup.exe
cp a.exe damaged.exe
"$sea" damage damaged.exe record-checksum

failures=0
# status ; text the output holds ; arguments
run_rows ';' <<'ROWS'
0;The installers install the same things, packed the same way.;diff a.exe b.exe
1;file changed: tool.exe (date);diff a.exe undated.exe --brief
0;only their packaging differs.;diff a.exe fast.exe
0;packaging stored payload: ;diff a.exe fast.exe --brief
0;packaging disk split: ;diff a.exe split/setup.exe --brief
0;in Disk2.SEA | ;diff split/setup.exe a.exe
1;setting version: "1.0" | "1.1";diff a.exe v2.exe --brief
1;setting always_log: not set | set;diff a.exe v2.exe --brief
1;text licence: -1 +1 lines;diff a.exe v2.exe --brief
1;batch batch_after: -1 +1 lines;diff a.exe v2.exe --brief
1;file added: new.txt;diff a.exe v2.exe --brief
1;file removed: old.txt;diff a.exe v2.exe --brief
1;file changed: readme.txt (size, content);diff a.exe v2.exe --brief
1;file changed: tool.exe (label, content);diff a.exe v2.exe --brief
1;file removed: new.txt;diff v2.exe a.exe --brief
1;  - old.txt  program, 23 bytes, 2023-11-14 22:13:20, no shortcut, label "old";diff a.exe v2.exe
1;    @@ -1,2 +1,2 @@;diff a.exe v2.exe
1;    -echo installed;diff a.exe v2.exe
1;    +echo installed > %1\installed.txt;diff a.exe v2.exe
1;      label    "Tool"                  | "The tool";diff a.exe v2.exe
1;The installers install different things.;diff a.exe v2.exe
2;sea: nothere.exe: cannot read nothere.exe;diff a.exe nothere.exe
2;sea: v1/readme.txt: not an installer: not a Windows program;diff v1/readme.txt a.exe
2;sea: lone/setup.exe: Disk2.SEA is missing: the installer would ask for disk #2;diff a.exe lone/setup.exe
2;sea: damaged.exe: corrupt archive, error code 100;diff a.exe damaged.exe
2;too few arguments;diff a.exe
2;too many arguments;diff a.exe b.exe v2.exe
2;diff has no option -C (that is extract's);diff a.exe b.exe -C out
2;its options are --brief;diff a.exe b.exe -C out
0;usage: sea diff A B [--brief];help diff
0;sea diff A B [--brief];help
ROWS
# Two identical installers: nothing at all with --brief, as diff -q.
brief=$("$sea" diff a.exe b.exe --brief 2>&1)
[ -z "$brief" ] || { echo "FAIL sea diff --brief of two equal builds says: $brief"; failures=$((failures + 1)); }
# Packing never enters the sections that decide: the fast build's report
# holds no section but the packing.
case $("$sea" diff a.exe fast.exe) in
    *Settings* | *Texts* | *Files* | *Batches*)
        echo "FAIL the fast build differs in more than its packing"
        failures=$((failures + 1))
        ;;
esac
echo "$failures failed"
[ "$failures" = 0 ]
