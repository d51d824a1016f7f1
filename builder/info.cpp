// The text of `sea info`. The header's texts are the installer's, in
// Windows-1252 and possibly hostile: each is shown on one line, in UTF-8,
// with its control characters escaped, so that a text cannot move a
// terminal's cursor or break the line of the next field.
#include "builder/info.h"

#include "archive/format.h"
#include "builder/architecture.h"
#include "builder/ansi.h"
#include "builder/signing.h"

#include <stdio.h>
#include <string.h>

#include <utility>

namespace {

// C notation on one line, shortened when long; the text is shown in UTF-8,
// with the other control characters and undefined bytes as \xNN. Paths and
// registry keys are mostly backslashes: one is doubled only where it could be
// read as the start of an escape (before r, n, t, x, a quote or another
// backslash, or as the text's last character, before the closing quote).
std::string quoted(const String& ansi_text) {
    std::string ansi(ansi_text.text(), static_cast<size_t>(ansi_text.length()));
    const size_t shown = 60;
    std::string out = "\"";
    for (size_t i = 0; i < ansi.size() && i < shown; ++i) {
        switch (ansi[i]) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '"': out += "\\\""; break;
            case '\\': {
                bool last = i + 1 == ansi.size();
                bool escape_like = !last && ansi[i + 1] != '\0' && strchr("rntx\"\\", ansi[i + 1]) != nullptr;
                out += last || escape_like ? "\\\\" : "\\";
                break;
            }
            default: out += shown_text(std::string(1, ansi[i]));
        }
    }
    out += ansi.size() > shown ? "...\" (" + std::to_string(ansi.size()) + " bytes)" : "\"";
    return out;
}

std::string flag_names(u32 flags) {
    std::string names;
    u32 named = 0;
    for (i32 i = 0; i < header_flag_name_count; ++i) {
        if (flags & header_flag_names[i].value) {
            names += std::string(names.empty() ? "" : " ") + header_flag_names[i].name;
            named |= header_flag_names[i].value;
        }
    }
    if (flags & ~named) {
        char other[40];
        snprintf(other, sizeof other, "%sother bits 0x%X", names.empty() ? "" : " ", flags & ~named);
        names += other;
    }
    return names;
}

std::string field(const char* name, const std::string& value) {
    char label[32];
    snprintf(label, sizeof label, "%-18s ", name);
    return label + value + "\n";
}

std::string hex32(u32 value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

std::string installer_info(const Installer& installer) {
    const ArchiveHeader& h = installer.header;
    std::string text = field("archive offset", std::to_string(installer.archive_offset));
    text += field("architecture", architecture_summary(installer.executable));
    text += field("flags", hex32(h.flags) + " " + flag_names(h.flags));
    text += field("stub date", date_text(h.stub_date));
    text += field("stub checksum", hex32(h.stub_checksum));
    text += field("file count", std::to_string(h.file_count));
    text += field("payload size", std::to_string(h.payload_size));
    text += field("signature", signature_summary(check_signature(installer.path, installer.executable)));
    const std::pair<const char*, const String*> texts[] = {
        {"publisher", &h.publisher},          {"product name", &h.product_name},
        {"start menu folder", &h.start_menu_folder}, {"default directory", &h.default_directory},
        {"version", &h.version_text},         {"product registry", &h.product_registry},
        {"welcome text", &h.welcome_text},    {"licence text", &h.licence_text},
        {"readme text", &h.readme_text},      {"batch before", &h.batch_before},
        {"batch after", &h.batch_after},      {"batch last", &h.batch_last},
        {"uninstall batch 1", &h.uninstall_batch1}, {"uninstall batch 2", &h.uninstall_batch2},
    };
    for (const auto& entry : texts) text += field(entry.first, quoted(*entry.second));
    return text;
}
