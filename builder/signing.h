// Signing installers with Authenticode, and reading back whether one is
// signed, by whom, whether the file still matches what was signed, and
// whether the signer's certificate reaches a root this machine trusts.
//
// The signing and the signature's cryptography are left to osslsigncode and
// openssl, run as separate programs. Only the executable is signed: the disk
// files of a multi-disk build are no programs, and the archive's own
// checksums stand for them.
#pragma once

#include "builder/writer.h"

#include <string>

const char signing_tool[] = "osslsigncode";

struct SigningOptions {
    std::string certificate;    // the signer's certificate (PEM or DER)
    std::string key;            // its private key (PEM or DER)
    std::string password;       // the key's password, if it has one
    std::string timestamp_url;  // an RFC 3161 time-stamping service, if any
    bool requested() const { return !certificate.empty() || !key.empty(); }
};

// Why signing with these options cannot start, checked before anything is
// built or run: a certificate or key that is not given or cannot be read,
// or no signing tool; empty when it can.
std::string signing_problem(const SigningOptions& options);

// Signs the installer at path in place, described by its product's name. The
// signed copy must read back as the same installer before it replaces the
// file; a failure leaves the file as it was and throws BuildError (or
// ArchiveProblem for a file that is no installer).
void sign_installer(const std::string& path, const SigningOptions& options);

struct SignatureCheck {
    bool present = false;         // the PE header names a certificate table
    bool checked = false;         // it was looked at (false: a tool is missing)
    bool digest_matches = false;  // the digest it holds is the file's
    bool verifies = false;        // its value is valid, made with the certificate it carries
    bool chained = false;         // that certificate reaches a root this machine trusts
    std::string subject;          // the signer's certificate's subject, when it verifies
    std::string problem;          // what is wrong with it, or why it was not checked
    // A signature that is there and does not vouch for these bytes.
    bool broken() const { return present && checked && !(digest_matches && verifies); }
};

// The signature of the installer program at path, whose bytes are file.
SignatureCheck check_signature(const std::string& path, const Bytes& file);

// One line for sea verify and sea info.
std::string signature_summary(const SignatureCheck& check);

// The bytes that an Authenticode signature's digest covers, cut from its
// PKCS#7 SignedData (DER): the value of the signed SpcIndirectDataContent,
// without its own tag and length. Empty when the data is not shaped so; it
// may be hostile, and nothing outside it is read.
std::string authenticode_content(const std::string& signed_data);
