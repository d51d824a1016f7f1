// Signing and signature checks through osslsigncode and openssl. A
// signature is found from the PE header's security entry first, so that an
// unsigned installer is told without the tools.
//
// osslsigncode's verification gives the two digests (the one signed, the
// file's) and one verdict on the rest, and that verdict cannot tell a forged
// signature from an honest one by a certificate it does not trust: the chain
// is judged first, so a self-signed certificate fails before the signature's
// value is looked at. Pointing its -CAfile at the signature's own
// certificate would still judge that certificate (its dates, its purpose, a
// chain that stops at an intermediate), and a sound signature would read as
// forged. So the value is checked apart, by openssl smime -verify -noverify:
// the signed attributes' digest against the content, and the signature over
// them with the certificate that the signer's record names, and nothing of
// trust. The signer is named from that certificate, never from the first one
// the signature carries, which anyone can add. osslsigncode's verdict is kept
// for the chain alone: any failure of it (an unknown root, an expired or
// revoked certificate) is reported as not chained to a trusted root.
#include "builder/signing.h"

#include "builder/ansi.h"
#include "builder/reader.h"
#include "builder/system.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

// The rest of the first line that begins, after blanks, with label.
std::string value_after(const std::string& output, const std::string& label) {
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string line = trimmed(output.substr(at, end - at));
        if (line.compare(0, label.size(), label) == 0) return trimmed(line.substr(label.size()));
        at = end + 1;
    }
    return "";
}

// The first word of a digest line; the tool marks a mismatch behind it.
std::string first_word(const std::string& text) { return text.substr(0, text.find_first_of(" \t")); }

// The subject as openssl prints it in its compatible form, with every byte
// beyond ASCII and every control character written \xHH: the bytes again,
// which certificates hold in UTF-8.
std::string subject_bytes(const std::string& printed) {
    std::string out;
    for (size_t i = 0; i < printed.size(); ++i) {
        bool escape = printed[i] == '\\' && i + 3 < printed.size() && printed[i + 1] == 'x' &&
                      isxdigit(static_cast<unsigned char>(printed[i + 2])) &&
                      isxdigit(static_cast<unsigned char>(printed[i + 3]));
        if (escape) {
            out += static_cast<char>(strtol(printed.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += printed[i];
        }
    }
    return out;
}

bool readable(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file) fclose(file);
    return file != nullptr;
}

// The tool's many lines (and OpenSSL's error stack) as one line that says
// what to change.
std::string failure_in_one_line(const std::string& output, const SigningOptions& options) {
    auto has = [&output](const char* part) { return output.find(part) != std::string::npos; };
    if (has("consistency of a private key"))
        return "the key " + options.key + " does not belong to the certificate " + options.certificate;
    if (has("No certificate found")) return options.certificate + " holds no certificate (PEM or DER)";
    if (has("private key file")) {
        return options.password.empty()
                   ? "the key " + options.key + " cannot be read: it is no private key (PEM or DER), or it needs "
                                                "its password (--sign-pass)"
                   : "the key " + options.key + " cannot be read with the password given, or it is no private key";
    }
    if (has("timestamping failed") || has("HTTP failure"))
        return "the time-stamping service " + options.timestamp_url + " gave no time stamp";
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string line = trimmed(output.substr(at, end - at));
        bool stack = line.find(":error:") != std::string::npos;
        if (!line.empty() && !stack && line.compare(0, 5, "Enter") != 0) return line;
        at = end + 1;
    }
    return std::string(signing_tool) + " gives no reason";
}

const char verifying_tool[] = "openssl";

// One DER element: its tag and where its value lies.
struct DerElement {
    u8 tag = 0;
    size_t value = 0, end = 0;
};

// The element at der[at], which must end by end. Only the definite lengths
// and one-byte tags that DER gives these fields are read.
bool read_der_element(const std::string& der, size_t at, size_t end, DerElement& element) {
    if (at >= end || end - at < 2) return false;
    element.tag = static_cast<u8>(der[at]);
    if ((element.tag & 0x1F) == 0x1F) return false;
    size_t length = static_cast<u8>(der[at + 1]);
    size_t header = 2;
    if (length & 0x80) {
        size_t count = length & 0x7F;
        if (count == 0 || count > 4 || count > end - at - 2) return false;
        length = 0;
        for (size_t i = 0; i < count; ++i) length = length << 8 | static_cast<u8>(der[at + 2 + i]);
        header += count;
    }
    if (length > end - at - header) return false;
    element.value = at + header;
    element.end = element.value + length;
    return true;
}

// The PKCS#7 SignedData of the table's first entry (WIN_CERTIFICATE: its
// length, revision and type, 2 for PKCS#7); empty when it holds none.
std::string signed_data_of(const Bytes& file, u32 table_offset, u32 table_size) {
    if (table_size < 8) return "";
    const u8* entry = &file[table_offset];
    u32 length = load_le32(entry);
    if (load_le16(entry + 6) != 2 || length <= 8 || length > table_size) return "";
    return std::string(reinterpret_cast<const char*>(entry + 8), length - 8);
}

// A file of its own for openssl to read, in the temporary folder. It is
// created anew or not at all, so that a link planted under its name is not
// written through.
bool write_temporary(const std::string& path, const std::string& content) {
    FILE* file = fopen(path.c_str(), "wbx");
    if (!file) return false;
    bool written = fwrite(content.data(), 1, content.size(), file) == content.size();
    if (fclose(file) != 0) written = false;
    if (!written) remove_file(path);
    return written;
}

std::string temporary_folder() {
    const char* folder = getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// Whether the signature's value is valid for what it signs, with the
// certificate that it carries; the signer's subject when it is. Empty
// problem when the check could be made.
bool signature_verifies(const Bytes& file, u32 table_offset, u32 table_size, std::string& subject,
                        std::string& problem) {
    std::string signed_data = signed_data_of(file, table_offset, table_size);
    // openssl digests embedded content of Authenticode's type as nothing, and
    // the signature covers that content's value without its tag and length:
    // so the value is cut out and given beside the signature.
    std::string content = authenticode_content(signed_data);
    if (content.empty()) return false;
    std::string content_path = temporary_folder() + "/sea-signed-content-" + std::to_string(process_number());
    if (!write_temporary(content_path, content)) {
        problem = "the signature cannot be checked: cannot write " + content_path + ": " + strerror(errno);
        return false;
    }
    // The signer's certificate comes out on standard output, the verdict on
    // standard error: both are taken, so that neither reaches the terminal.
    std::string output;
    int status = run_program({verifying_tool, "smime", "-verify", "-noverify", "-binary", "-inform", "DER",
                              "-content", content_path, "-signer", "/dev/stdout", "-out", "/dev/null"},
                             signed_data, &output, true);
    remove_file(content_path);
    if (status < 0) {
        problem = "the signature cannot be checked: " + trimmed(output) + " (install the Debian package " +
                  verifying_tool + ")";
        return false;
    }
    if (status != 0) return false;
    std::string printed;
    if (run_program({verifying_tool, "x509", "-noout", "-subject", "-nameopt", "compat"}, output, &printed, true) == 0)
        subject = subject_bytes(value_after(printed, "subject="));
    return true;
}

}  // namespace

std::string signing_problem(const SigningOptions& options) {
    if (options.certificate.empty() || options.key.empty()) return "signing needs both --sign-cert and --sign-key";
    if (!readable(options.certificate))
        return "cannot read the certificate " + options.certificate + ": " + last_system_error();
    if (!readable(options.key)) return "cannot read the key " + options.key + ": " + last_system_error();
    if (!program_on_path(signing_tool))
        return std::string("signing needs ") + signing_tool + ", which is not installed (Debian package " +
               signing_tool + ": apt-get install " + signing_tool + ")";
    return "";
}

void sign_installer(const std::string& path, const SigningOptions& options) {
    std::string problem = signing_problem(options);
    if (!problem.empty()) throw BuildError(problem);
    Installer installer = open_installer(path);
    const String& name = installer.header.product_name;
    std::string description(name.text(), static_cast<size_t>(name.length()));
    std::string utf8;
    if (from_ansi(description, utf8)) description = utf8;
    std::string signed_path = path + ".sea-sign-" + std::to_string(process_number());
    std::vector<std::string> command = {signing_tool, "sign", "-certs", options.certificate, "-key", options.key};
    if (!options.password.empty()) command.insert(command.end(), {"-pass", options.password});
    if (!options.timestamp_url.empty()) command.insert(command.end(), {"-ts", options.timestamp_url});
    command.insert(command.end(), {"-h", "sha256", "-n", description, "-in", path, "-out", signed_path});
    std::string output;
    int status = run_program(command, "", &output, true);
    if (status != 0) {
        remove_file(signed_path);
        throw BuildError("signing " + path + " failed: " +
                         (status < 0 ? trimmed(output) : failure_in_one_line(output, options)));
    }
    try {
        Installer copy = open_installer(signed_path);
        if (copy.archive_offset != installer.archive_offset || check_stub(copy) != 0)
            throw ArchiveProblem::corrupt(corrupt::image_checksum);
    } catch (const std::exception& problem) {
        remove_file(signed_path);
        throw BuildError("the signed copy of " + path + " does not read back as the installer: " + problem.what());
    }
    if (!replace_file(signed_path, path)) {
        remove_file(signed_path);
        throw BuildError("cannot replace " + path + " by its signed copy");
    }
}

SignatureCheck check_signature(const std::string& path, const Bytes& file) {
    SignatureCheck check;
    i32 size = static_cast<i32>(file.size());
    ImageFields fields = image_fields_of(file.data(), size);
    if (fields.security_offset < 0) return check;
    u32 table_offset = load_le32(&file[static_cast<size_t>(fields.security_offset)]);
    u32 table_size = load_le32(&file[static_cast<size_t>(fields.security_offset) + 4]);
    if (table_offset == 0 && table_size == 0) return check;
    check.present = true;
    if (archive_end_of(fields, table_offset, table_size, size) == size) {
        check.checked = true;
        check.problem = "its certificate table does not end the file";
        return check;
    }
    std::string output;
    int status = run_program({signing_tool, "verify", "-ignore-cdp", "-in", path}, "", &output, true);
    if (status < 0) {
        check.problem = "the signature cannot be checked: " + trimmed(output) + " (install the Debian package " +
                        signing_tool + ")";
        return check;
    }
    // "Current message digest    : E6D8...": the colon follows the blanks.
    auto digest = [&output](const char* label) {
        std::string value = value_after(output, label);
        return first_word(trimmed(value.substr(value.find(':') + 1)));
    };
    std::string current = digest("Current message digest");
    std::string calculated = digest("Calculated message digest");
    if (current.empty() || calculated.empty()) {
        check.checked = true;
        check.problem = std::string(signing_tool) + " cannot read the signature";
        return check;
    }
    check.verifies = signature_verifies(file, table_offset, table_size, check.subject, check.problem);
    check.checked = check.problem.empty();
    check.digest_matches = current == calculated;
    // The tool's verdict covers the value and the digests too; with both
    // sound, what it fails on is the certificate.
    check.chained = status == 0 && check.verifies && check.digest_matches;
    if (!check.verifies || !check.digest_matches) check.subject.clear();
    return check;
}

std::string signature_summary(const SignatureCheck& check) {
    if (!check.present) return "not signed";
    if (!check.problem.empty()) return "signed, but " + check.problem + (check.broken() ? ": BROKEN SIGNATURE" : "");
    // A name is shown only from a signature that vouches for these bytes:
    // any other is a claim that anyone could have written.
    if (!check.verifies) return "signed, BROKEN SIGNATURE: the signature does not verify";
    if (!check.digest_matches) return "signed, BROKEN SIGNATURE: the file has changed since it was signed";
    // The subject is the certificate's own claim, as hostile as the
    // installer's texts.
    std::string signer = check.subject.empty() ? "signed" : "signed by " + shown_utf8(check.subject);
    return signer + "; the signed digest matches the file and the signature verifies" +
           (check.chained ? ", and its certificate is chained to a trusted root"
                          : ", but its certificate is not chained to a trusted root");
}

std::string authenticode_content(const std::string& signed_data) {
    // ContentInfo, its [0], the SignedData, its contentInfo (after the
    // version and the digest algorithms), its [0], the signed content.
    struct Step {
        int index;
        u8 tag;
    };
    const Step path[] = {{0, 0x30}, {1, 0xA0}, {0, 0x30}, {2, 0x30}, {1, 0xA0}, {0, 0x30}};
    size_t begin = 0, end = signed_data.size();
    for (const Step& step : path) {
        DerElement element;
        size_t at = begin;
        for (int i = 0;; ++i) {
            if (!read_der_element(signed_data, at, end, element)) return "";
            if (i == step.index) break;
            at = element.end;
        }
        if (element.tag != step.tag) return "";
        begin = element.value;
        end = element.end;
    }
    return signed_data.substr(begin, end - begin);
}
