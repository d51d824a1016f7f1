#!/bin/sh
# Signing installers with osslsigncode, natively: a self-signed certificate
# made here with openssl; an installer signed by sea build, by sea sign and
# by the signing tool directly verifies, and sea verify and info name the
# signer, whose certificate is not chained to a trusted root; a byte changed
# after signing is named as a broken signature and with the archive's own
# code; a signature whose value does not verify names no signer and fails
# sea verify, even where its digest matches the file; the signer's name is
# shown with its controls escaped; the disks of a signed multi-disk build are
# the unsigned build's; sea diff shows a signature as packing only; an
# installer built by the earlier sea still verifies.
#   sea-sign.sh SEA STUB WORK OLD_INSTALLER
set -u
sea=$1 stub=$2 work=$3 old=$4
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Runs sea with the arguments after the expected exit status, a text its
# standard output must hold and one its standard error must hold (empty:
# not checked).
expect_sea() {
    expected_status=$1 expected_output=$2 expected_error=$3
    shift 3
    "$sea" "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ "$status" -eq "$expected_status" ] ||
        fail "sea $*: exit status $status, not $expected_status: $(cat "$work/stdout" "$work/stderr")"
    if [ -n "$expected_output" ] && ! grep -qF -- "$expected_output" "$work/stdout"; then
        fail "sea $*: no \"$expected_output\" in: $(cat "$work/stdout")"
    fi
    if [ -n "$expected_error" ] && ! grep -qF -- "$expected_error" "$work/stderr"; then
        fail "sea $*: no \"$expected_error\" in: $(cat "$work/stderr")"
    fi
}

rm -rf "$work" && mkdir -p "$work/files"
cd "$work" || exit 1
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 30 \
    -subj "/CN=SEA Test Signer/O=Own Vendor" >/dev/null 2>&1 || { echo "FAIL openssl cannot make a certificate"; exit 1; }
openssl rsa -in key.pem -outform DER -out key.der >/dev/null 2>&1
printf 'hello\r\n' > files/hello.txt
# Some 196 KB, stored plain, so that with disks of 100,000 bytes the payload
# spans three disk files for any stub from 10 KB to 95 KB: the first disk
# holds the stub and the rest of its 100,000 bytes.
awk 'BEGIN { for (i = 0; i < 6600; i++) printf "line %d, %d of the manual\n", i, i * 7919 % 10007 }' > files/manual.txt
cat > m.toml <<'TOML'
product_name = "Signed Product"
publisher = "Own Vendor"
flags = ["uninstall_support"]
compress = false

[[file]]
source = "files/hello.txt"

[[file]]
source = "files/manual.txt"
TOML
signing="--sign-cert cert.pem --sign-key key.pem"
signer="signed by /CN=SEA Test Signer/O=Own Vendor"
matches="the signed digest matches the file"
untrusted="not chained to a trusted root"

expect_sea 0 "" "" build m.toml -o plain/setup.exe --stub "$stub"
expect_sea 0 "not signed" "" verify plain/setup.exe
expect_sea 0 "" "" list plain/setup.exe
cp stdout plain.list
# shellcheck disable=SC2086
expect_sea 0 "" "" build m.toml -o signed/setup.exe --stub "$stub" $signing
whole="$signer; $matches and the signature verifies, but its certificate is $untrusted"
expect_sea 0 "signed/setup.exe: $whole" "" verify signed/setup.exe
expect_sea 0 "signature          $whole" "" info signed/setup.exe
expect_sea 0 "" "" list signed/setup.exe
cmp -s stdout plain.list || fail "the signed installer lists other records than the unsigned one"
unsigned_size=$(wc -c < plain/setup.exe)
[ $((unsigned_size % 8)) -eq 0 ] || fail "the unsigned installer is $unsigned_size bytes, not a multiple of 8"
# Signing rewrites the header's CheckSum and security entry, in the first
# kilobyte, and appends the table; it adds no byte in front of the table.
tail -c +1025 plain/setup.exe > plain.rest
head -c "$unsigned_size" signed/setup.exe | tail -c +1025 > signed.rest
cmp -s plain.rest signed.rest || fail "signing changed the installer in front of its certificate table"

# As a user signs with the tool itself, with a DER key: sea verify reads it.
cp plain/setup.exe tool.exe
osslsigncode sign -certs cert.pem -key key.der -n "SEA Demo" -in tool.exe -out tool-signed.exe >/dev/null 2>&1 ||
    fail "osslsigncode cannot sign the installer"
expect_sea 0 "$signer; $matches" "" verify tool-signed.exe
# A signature changes how an installer is packed, not what it installs:
# sea diff names it and exits 0, and tells two signatures of one signer apart.
expect_sea 0 "packaging signature: not signed | $signer" "" diff plain/setup.exe signed/setup.exe --brief
expect_sea 0 "packaging signature: $signer, $untrusted | $signer, $untrusted (another signature)" "" \
    diff signed/setup.exe tool-signed.exe --brief

# sea sign on an installer built earlier; signing again replaces the signature.
cp plain/setup.exe later.exe
# shellcheck disable=SC2086
expect_sea 0 "" "" sign later.exe $signing
expect_sea 0 "$signer; $matches" "" verify later.exe
# shellcheck disable=SC2086
expect_sea 0 "" "" sign later.exe $signing
expect_sea 0 "$signer; $matches" "" verify later.exe
expect_sea 2 "" "sign needs --sign-cert FILE and --sign-key FILE" sign later.exe
expect_sea 1 "" "signing needs both --sign-cert and --sign-key" sign later.exe --sign-cert cert.pem
expect_sea 1 "" "signing later.exe failed: the key m.toml cannot be read: it is no private key (PEM or DER), or it needs its password (--sign-pass)" sign later.exe --sign-cert cert.pem --sign-key m.toml
expect_sea 0 "$signer; $matches" "" verify later.exe
# Each refusal is one plain line: a key of another certificate, a file that
# is not there (before the signing tool runs, and before anything is built),
# and no signing tool at all.
openssl req -x509 -newkey rsa:2048 -nodes -keyout other-key.pem -out other-cert.pem -days 30 \
    -subj "/CN=Other" >/dev/null 2>&1
one_line() {
    [ "$(wc -l < "$work/stderr")" -eq 1 ] || fail "sea $*: not one line: $(cat "$work/stderr")"
}
expect_sea 1 "" "signing later.exe failed: the key other-key.pem does not belong to the certificate cert.pem" \
    sign later.exe --sign-cert cert.pem --sign-key other-key.pem
one_line "a key of another certificate"
expect_sea 1 "" "cannot read the certificate missing.pem: No such file or directory" \
    sign later.exe --sign-cert missing.pem --sign-key key.pem
one_line "a missing certificate"
expect_sea 1 "" "cannot read the key missing.pem: No such file or directory; nothing was built" \
    build m.toml -o unbuilt/setup.exe --stub "$stub" --sign-cert cert.pem --sign-key missing.pem
[ ! -e unbuilt/setup.exe ] || fail "a build whose key is missing wrote the installer"
PATH=/nonexistent "$sea" sign later.exe $signing >"$work/stdout" 2>"$work/stderr"
grep -qF "signing needs osslsigncode, which is not installed (Debian package osslsigncode" "$work/stderr" ||
    fail "no signing tool: $(cat "$work/stderr")"
one_line "no signing tool"
expect_sea 0 "$signer; $matches" "" verify later.exe
# The signer's name in UTF-8, and its control characters escaped.
openssl req -x509 -newkey rsa:2048 -nodes -keyout utf8-key.pem -out utf8-cert.pem -days 30 -utf8 \
    -subj "/CN=Caf$(printf '\303\251') $(printf '\033')[2JSigner" >/dev/null 2>&1
cp plain/setup.exe utf8.exe
expect_sea 0 "" "" sign utf8.exe --sign-cert utf8-cert.pem --sign-key utf8-key.pem
expect_sea 0 "signed by /CN=Café \x1B[2JSigner; $matches" "" verify utf8.exe
# A right-to-left override in the name would show "Signer\u202Egpj.exe" as
# "Signerexe.jpg": it is written as its code instead.
rlo=$(printf '\342\200\256')
openssl req -x509 -newkey rsa:2048 -nodes -keyout rlo-key.pem -out rlo-cert.pem -days 30 -utf8 \
    -subj "/CN=Signer${rlo}gpj.exe" >/dev/null 2>&1
cp plain/setup.exe rlo.exe
expect_sea 0 "" "" sign rlo.exe --sign-cert rlo-cert.pem --sign-key rlo-key.pem
expect_sea 0 "signed by /CN=Signer\u202Egpj.exe; $matches" "" verify rlo.exe
! grep -qF "$rlo" stdout || fail "sea verify passes U+202E to the terminal: $(cat stdout)"
expect_sea 1 "" "no installation archive present" sign "$stub" $signing

# A byte of the last file's content changed after signing: a broken signature,
# and the record checksum's code 100, as the installer would report it.
cp signed/setup.exe changed.exe
printf 'X' | dd of=changed.exe bs=1 seek=$((unsigned_size - 100)) conv=notrunc 2>/dev/null
# Its signer is not named: the signature no longer vouches for these bytes.
expect_sea 1 "changed.exe: signed, BROKEN SIGNATURE: the file has changed since it was signed" "error code 100" \
    verify changed.exe
expect_sea 0 "BROKEN SIGNATURE" "" info changed.exe
# A byte of the image: the stub checksum's code 40.
cp signed/setup.exe image.exe
printf 'X' | dd of=image.exe bs=1 seek=2000 conv=notrunc 2>/dev/null
expect_sea 1 "BROKEN SIGNATURE" "error code 40" verify image.exe

# The signature's own value spoiled, its digests left as they are: the last
# OCTET STRING of the signature's data (its table begins at the unsigned
# size, behind 8 bytes of table header) is the signer's encrypted digest.
# Nothing vouches for the file, so nobody is named and verify fails, though
# the archive is sound; sea diff calls it broken.
rm -f signature.der
osslsigncode extract-signature -in signed/setup.exe -out signature.der >/dev/null 2>&1
# Each OCTET STRING of the signature's data: where its value starts, and its length.
openssl asn1parse -inform DER -in signature.der |
    sed -n 's/^ *\([0-9]*\):d=[0-9]* *hl=\([0-9]*\) *l= *\([0-9]*\) *prim: OCTET STRING.*/\1 \2 \3/p' |
    awk '{ print $1 + $2, $3 }' > octet-strings
value_at=$(tail -n 1 octet-strings | cut -d' ' -f1)
flip_at=$((unsigned_size + 8 + value_at + 100))
# Writes the byte value $2 at offset $3 of the file $1.
put_byte() { printf "\\$(printf %o "$2")" | dd of="$1" bs=1 seek="$3" conv=notrunc 2>/dev/null; }
cp signed/setup.exe flipped.exe
put_byte flipped.exe $(($(od -An -tu1 -j "$flip_at" -N1 flipped.exe) ^ 1)) "$flip_at"
expect_sea 1 "flipped.exe: signed, BROKEN SIGNATURE: the signature does not verify" \
    "the archive is sound, but the signature is broken" verify flipped.exe
! grep -qF "signed by" stdout || fail "sea verify names the signer of a spoiled signature: $(cat stdout)"
expect_sea 0 "signature          signed, BROKEN SIGNATURE: the signature does not verify" "" info flipped.exe
expect_sea 0 "packaging signature: $signer, $untrusted | signed, broken" "" diff signed/setup.exe flipped.exe --brief

# A signature made over other bytes: the image changed after signing and
# the digest in the signature rewritten to the changed file's, so that the
# digests match and only the signature's value tells. Its first 32-byte
# OCTET STRING is that digest.
digest_at=$(awk '$2 == 32 { print $1; exit }' octet-strings)
cp image.exe forged.exe
forged_digest=$(osslsigncode verify -ignore-cdp -in forged.exe 2>/dev/null |
    sed -n 's/^Calculated message digest *: *\([0-9A-F]*\).*/\1/p')
[ ${#forged_digest} -eq 64 ] || fail "no digest of the changed file: $forged_digest"
i=0
while [ $i -lt 32 ]; do
    byte=$(printf '%s' "$forged_digest" | cut -c $((2 * i + 1))-$((2 * i + 2)))
    put_byte forged.exe "0x$byte" $((unsigned_size + 8 + digest_at + i))
    i=$((i + 1))
done
osslsigncode verify -ignore-cdp -in forged.exe 2>/dev/null | grep -q "^Current message digest *: *$forged_digest" ||
    fail "the forged signature does not hold the changed file's digest"
expect_sea 1 "forged.exe: signed, BROKEN SIGNATURE: the signature does not verify" "error code 40" verify forged.exe
! grep -qF "signed by" stdout || fail "sea verify names the signer of a forged signature: $(cat stdout)"

# Multi-disk: only the executable is signed; the disks stay the unsigned ones.
expect_sea 0 "" "" build m.toml -o disks-plain/setup.exe --stub "$stub" --disk-size 100000
# shellcheck disable=SC2086
expect_sea 0 "3 parts" "" build m.toml -o disks/setup.exe --stub "$stub" --disk-size 100000 $signing
for disk in Disk2.SEA Disk3.SEA; do
    cmp -s disks-plain/$disk disks/$disk || fail "$disk of the signed build differs from the unsigned one's"
done
expect_sea 0 "$signer; $matches" "" verify disks/setup.exe
expect_sea 0 "sound, 2 files" "" verify disks/setup.exe
expect_sea 0 "only their packaging differs" "" diff disks-plain/setup.exe disks/setup.exe

# Built by the earlier sea, whose stub checksum summed the CheckSum field.
expect_sea 0 "sound, 1 file" "" verify "$old"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
