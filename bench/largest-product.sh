#!/usr/bin/env bash
# The largest product that installs: for each size in SIZES (MiB of the
# installer's memory, as `sea build` counts it), builds three installers
# whose payload needs about that much, stored, compressed from random bytes
# (which do not compress) and compressed from base64 text (which compresses
# to about three quarters), and installs each silently in a fresh Wine
# prefix. Prints, for each, the memory `sea` counts, whether every file
# arrived, the seconds of the installation and the installer's peak memory.
# It checks the limit that `sea build` enforces (docs/manifest.md, "The
# largest product"), which it lifts with SEA_MEMORY_LIMIT so that products
# beyond it are built too. Not part of the test command: a size takes
# minutes and twice its payload on disk.
#
#   bench/largest-product.sh [SIZES]    (default "384 512 640 768", around the limit)
#
# It needs 32-bit Wine: a machine that runs no 32-bit code says nothing
# about a 32-bit process's address space, and the script stops there.
# SEA_LARGEST_ANY_ARCH=1 runs it in a 64-bit prefix with the x86-64 stub all
# the same, to try the script itself (small SIZES; its figures mean nothing).
#
# SEA_LARGEST_ARCH=x86-64 measures an x86-64 installer in a 64-bit prefix
# instead, whose limit is the machine's memory and the format's, not its
# address space: each SIZE is then the decoded payload in MiB, or "cap" for
# the largest the format allows a compressed payload (2,146,435,072 bytes),
# and each kind has that payload (default SIZES "1024 cap"). It needs 64-bit
# Wine, and about three times the payload in memory and five times on disk.
# A run that shows a box (the installer's "Out of memory" report) waits until
# TIMEOUT seconds (default 900) have passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${SEA_LARGEST_ARCH:-x86}
if [ "$target" = x86-64 ]; then
    sizes=${1:-"1024 cap"}
else
    sizes=${1:-"384 512 640 768"}
fi
timeout_seconds=${TIMEOUT:-900}
out=$root/build/largest-product
arch=$("$root/tools/wine-arch")
if [ "$target" = x86-64 ]; then
    [ "$arch" = win64 ] || { echo "An x86-64 installer needs 64-bit Wine (tools/wine-arch says $arch)."; exit 2; }
elif [ "$arch" != win32 ] && [ "${SEA_LARGEST_ANY_ARCH:-}" != 1 ]; then
    echo "This machine runs no 32-bit code (tools/wine-arch says $arch): the limit of a 32-bit installer's"
    echo "2 GiB address space cannot be measured here. Run this where 32-bit Wine runs."
    exit 2
fi
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time"; exit 1; }
sea=${SEA:-$root/build/builder/sea}
stub=$root/build/$arch/installer/sea-stub.exe
[ -x "$sea" ] && [ -f "$stub" ] || { echo "build the tree first (cmake --build build): $sea, $stub"; exit 1; }
mkdir -p "$out"
template=$root/build/wine/template
"$root/tools/wine-sandbox" template "$template" > /dev/null
export SEA_WINE_ARCH=$arch SEA_MEMORY_LIMIT=$((8 << 30))
mib=$((1 << 20))
piece=$((16 * mib))

# Files of 16 MiB (the last one shorter) that make up bytes in all.
make_files() {  # kind bytes dir
    local kind=$1 bytes=$2 dir=$3 n=0 left=$2 this
    rm -rf "$dir" && mkdir -p "$dir"
    while [ "$left" -gt 0 ]; do
        this=$((left < piece ? left : piece))
        if [ "$kind" = text ]; then
            # base64 stops early when head has what it needs.
            { head -c $((this * 3 / 4 + 3)) /dev/urandom | base64 -w 76 | head -c "$this" > "$dir/part$n.txt"; } || true
        else
            head -c "$this" /dev/urandom > "$dir/part$n.bin"
        fi
        left=$((left - this))
        n=$((n + 1))
    done
}

printf '%-8s %-11s %14s  %-9s %9s %12s\n' size payload "sea's count" installed seconds "peak (MB)"
for size in $sizes; do
    case $size in cap) need=0 ;; *) need=$((size * mib)) ;; esac
    for kind in stored random text; do
        if [ "$target" = x86-64 ]; then
            # The decoded payload itself: its records' headers come on top,
            # so the cap leaves them room.
            if [ "$size" = cap ]; then plain=$((2146435072 - 65536)); else plain=$((size * mib)); fi
            compress=$([ "$kind" = stored ] && echo false || echo true)
        else case $kind in
            # The payload and a copy of its largest file.
            stored) plain=$((need - piece)) compress=false ;;
            # Compressed and decoded, about the same.
            random) plain=$((need / 2)) compress=true ;;
            # Compressed to three quarters, beside the decoded payload.
            text) plain=$((need * 4 / 7)) compress=true ;;
        esac; fi
        work=$out/$size-$kind
        rm -rf "$work" && mkdir -p "$work"
        make_files "$kind" "$plain" "$work/files"
        cat > "$work/m.toml" <<TOML
product_name = "Largest"
default_directory = 'C:\\Largest'
compress = $compress
date = 2024-06-01

[[file]]
source = "files"
TOML
        "$sea" build "$work/m.toml" -o "$work/setup.exe" --stub "$stub" --level fast 2> "$work/build.log" > /dev/null ||
            { echo "$size $kind: the build failed: $(cat "$work/build.log")"; continue; }
        counted=$(grep -o 'will hold [0-9,]* bytes' "$work/build.log" | tr -dc 0-9 || true)
        # sea counts no memory for an x86-64 installer: the payload instead.
        [ "$target" = x86-64 ] && counted="$plain payload"
        prefix=$work/prefix
        "$root/tools/wine-sandbox" clone "$template" "$prefix"
        "$root/tools/wine-sandbox" serve "$prefix"
        mkdir -p "$prefix/drive_c/dl"
        mv "$work/setup.exe" "$prefix/drive_c/dl/"
        start=$(date +%s.%N)
        /usr/bin/time -f "%M" -o "$work/rss" timeout "$timeout_seconds" \
            "$root/tools/wine-sandbox" run "$prefix" 'C:\dl\setup.exe' /a > /dev/null 2>&1 || true
        end=$(date +%s.%N)
        # Every file there with its size: the installation went through.
        installed=yes
        for file in "$work"/files/*; do
            there=$prefix/drive_c/Largest/$(basename "$file")
            [ -f "$there" ] && [ "$(stat -c %s "$there")" = "$(stat -c %s "$file")" ] || { installed=no; break; }
        done
        printf '%-8s %-11s %14s  %-9s %9.1f %12s\n' "$size" "$kind" "${counted:-?}" "$installed" \
            "$(awk -v a="$start" -v b="$end" 'BEGIN{print b-a}')" "$(( $(tail -n 1 "$work/rss") / 1000 ))"
        "$root/tools/wine-sandbox" remove "$prefix"
        rm -rf "$work"
    done
done
