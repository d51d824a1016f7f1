#!/bin/bash
# The documentation generated from the command table says what the help
# says: each manual page, rendered, holds its command's --help text and
# every option's; the bash completion offers the commands, each command's own
# options, an option's values, and manifests or installers as the command
# reads them; the command reference in docs/ is the generated one.
#   sea-manual.sh SEA MANUAL_DIR REFERENCE WORK
set -u
sea=$1 manual=$2 reference=$3 work=$4
failures=0
fail() { printf 'FAIL %s\n' "$*"; failures=$((failures + 1)); }
rm -rf "$work" && mkdir -p "$work"
# One line, blanks collapsed: filling and justification change nothing else.
flat() { tr '\n' ' ' | tr -s ' ' | sed 's/^ //; s/ $//'; }

commands=$("$sea" help | sed -n 's/^\(usage:\)\{0,1\} *sea \([a-z]*\) .*/\2/p' | grep -v '^help$' | sort -u)
[ -n "$commands" ] || fail "sea help names no command"
pages=$(cd "$manual/man1" && ls)
for command in $commands; do
    page=$manual/man1/sea-$command.1.gz
    [ -f "$page" ] || { fail "no page sea-$command(1)"; continue; }
    shown=$(zcat "$page" | groff -man -Tutf8 -rHY=0 -rLL=200n -P-cbu 2> "$work/groff.log" | flat)
    [ -s "$work/groff.log" ] && { fail "groff warns of sea-$command(1):"; cat "$work/groff.log"; }
    # The help's text before its options, and each option's.
    "$sea" "$command" --help > "$work/help.txt"
    description=$(sed -n '3,/^$/p' "$work/help.txt" | flat)
    case $shown in *"$description"*) ;; *) fail "sea-$command(1) lacks its help: $description" ;; esac
    awk '/^  -/ { if (o) print o; o = $0; next } /^                       / && o { o = o " " $0; next } { if (o) print o; o = "" } END { if (o) print o }' \
        "$work/help.txt" > "$work/options.txt"
    while read -r option value_and_help; do
        text=$(printf '%s\n' "$option $value_and_help" | flat)
        case $shown in *"$text"*) ;; *) fail "sea-$command(1) lacks the option: $text" ;; esac
    done < "$work/options.txt"
done
for page in $pages; do
    case " sea.1.gz $(printf 'sea-%s.1.gz ' $commands)" in *" $page "*) ;; *) fail "a page of no command: $page" ;; esac
done
main=$(zcat "$manual/man1/sea.1.gz" | groff -man -Tutf8 -rHY=0 -rLL=200n -P-cbu 2>&1 | flat)
for command in $commands; do
    case $main in *"sea-$command(1)"*) ;; *) fail "sea(1) does not point to sea-$command(1)" ;; esac
done

# The completion, as bash runs it: COMP_WORDS as typed, the last word being
# completed, in a folder of a manifest, an installer, another file and a
# subfolder.
mkdir -p "$work/files/sub" && cd "$work/files" && : > app.toml && : > setup.exe && : > notes.txt
complete_words() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _sea; [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
        complete "$manual/sea.bash" "$@"
}
while IFS='|' read -r want words; do
    [ -n "$words" ] || continue
    # shellcheck disable=SC2086
    eval "set -- $words"
    got=$(complete_words "$@")
    [ "$got" = "$want" ] || fail "completing \"$words\": \"$got\", not \"$want\""
done <<'ROWS'
build |sea bu
check |sea ch
damage diff |sea d
--level |sea build app.toml --le
best fast |sea build app.toml --level ''
auto required |sea try setup.exe --sandbox ''
--help -C |sea extract setup.exe -
app.toml sub |sea build ''
app.toml sub |sea check ''
setup.exe sub |sea list ''
setup.exe sub |sea diff setup.exe ''
sub |sea extract setup.exe -C ''
sub |sea init ''
|sea build app.toml --disk-size ''
extract |sea help ext
ROWS

cmp -s "$manual/sea-commands.md" "$reference" ||
    fail "$reference is not the reference that the command table makes; copy $manual/sea-commands.md over it"
echo "$failures failed"
[ "$failures" -eq 0 ]
