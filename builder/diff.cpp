// The comparison of two installers. The header's fields are compared from
// one table that says which section each belongs to. Files are matched as
// Windows finds them (case and the kind of slash do not count), in their
// kind's folder first and then by name alone, and the n-th record of a name
// with the n-th of the other installer, since a shared file may be listed
// twice on purpose.
#include "builder/diff.h"

#include "builder/ansi.h"
#include "builder/architecture.h"
#include "builder/sha256.h"
#include "builder/signing.h"
#include "builder/text_diff.h"

#include <stdio.h>

#include <algorithm>
#include <map>

namespace {

struct HeaderText {
    const char* key;  // the manifest's key, which the packager knows
    String ArchiveHeader::*field;
    DiffSection section;
};

const HeaderText header_texts[] = {
    {"product_name", &ArchiveHeader::product_name, DiffSection::settings},
    {"publisher", &ArchiveHeader::publisher, DiffSection::settings},
    {"version", &ArchiveHeader::version_text, DiffSection::settings},
    {"default_directory", &ArchiveHeader::default_directory, DiffSection::settings},
    {"start_menu_folder", &ArchiveHeader::start_menu_folder, DiffSection::settings},
    {"product_registry", &ArchiveHeader::product_registry, DiffSection::settings},
    {"welcome", &ArchiveHeader::welcome_text, DiffSection::texts},
    {"licence", &ArchiveHeader::licence_text, DiffSection::texts},
    {"readme", &ArchiveHeader::readme_text, DiffSection::texts},
    {"batch_before", &ArchiveHeader::batch_before, DiffSection::batches},
    {"batch_after", &ArchiveHeader::batch_after, DiffSection::batches},
    {"batch_last", &ArchiveHeader::batch_last, DiffSection::batches},
    {"uninstall_batch1", &ArchiveHeader::uninstall_batch1, DiffSection::batches},
    {"uninstall_batch2", &ArchiveHeader::uninstall_batch2, DiffSection::batches},
};

// Whether the payload is compressed changes how it is packed, not what is
// installed: it is the one option bit shown with the packing.
const u32 packing_flags = header_flag::compressed_payload;

std::string text_of(const String& text) { return std::string(text.text(), static_cast<size_t>(text.length())); }

std::string quoted(const std::string& ansi) { return "\"" + shown_text(ansi) + "\""; }

std::string hex(u32 value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string bytes_text(size_t size) { return std::to_string(size) + (size == 1 ? " byte" : " bytes"); }

const char* section_word(DiffSection section) {
    switch (section) {
        case DiffSection::settings: return "setting";
        case DiffSection::texts: return "text";
        case DiffSection::files: return "file";
        case DiffSection::batches: return "batch";
        case DiffSection::packaging: return "packaging";
    }
    return "";
}

// A difference of one value, side by side.
Difference row_difference(DiffSection section, const std::string& what, const std::string& before,
                          const std::string& after) {
    Difference difference;
    difference.section = section;
    difference.subject = what;
    difference.rows.push_back({what, before, after});
    difference.brief = std::string(section_word(section)) + " " + what + ": " + before + " | " + after;
    return difference;
}

void compare_texts(const ArchiveHeader& a, const ArchiveHeader& b, std::vector<Difference>& out) {
    for (const HeaderText& text : header_texts) {
        std::string before = text_of(a.*text.field), after = text_of(b.*text.field);
        if (before == after) continue;
        if (text.section == DiffSection::settings) {
            out.push_back(row_difference(text.section, text.key, quoted(before), quoted(after)));
            continue;
        }
        TextDiff diff = unified_diff(before, after);
        Difference difference;
        difference.section = text.section;
        difference.subject = text.key;
        for (const std::string& line : diff.lines) difference.lines.push_back(shown_text(line));
        difference.brief = std::string(section_word(text.section)) + " " + text.key + ": -" +
                           std::to_string(diff.removed) + " +" + std::to_string(diff.added) + " lines";
        out.push_back(difference);
    }
}

void compare_flags(u32 a, u32 b, std::vector<Difference>& out) {
    u32 named = 0;
    for (i32 i = 0; i < header_flag_name_count; ++i) {
        u32 bit = header_flag_names[i].value;
        named |= bit;
        if (bit & packing_flags || (a & bit) == (b & bit)) continue;
        out.push_back(row_difference(DiffSection::settings, header_flag_names[i].name, a & bit ? "set" : "not set",
                                     b & bit ? "set" : "not set"));
    }
    // Bits without a name are not interpreted today; a later installer may.
    if ((a & ~named) != (b & ~named))
        out.push_back(row_difference(DiffSection::settings, "other flag bits", hex(a & ~named), hex(b & ~named)));
}

// The stub's architecture decides where the files and keys land (Program
// Files or Program Files (x86), the registry's native or 32-bit view), so a
// change of it is a setting, not packing.
void compare_architectures(const Bytes& a, const Bytes& b, std::vector<Difference>& out) {
    auto name = [](const Bytes& program) {
        std::optional<Architecture> architecture = program_architecture(program);
        return architecture ? std::string(architecture_name(*architecture)) : architecture_summary(program);
    };
    std::string before = name(a), after = name(b);
    if (before != after) out.push_back(row_difference(DiffSection::settings, "architecture", before, after));
}

// The name as Windows finds the file: letters in either case, either slash.
std::string file_key(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    return key;
}

std::string digest_of(const Record& record) { return sha256_hex(record.content.data(), record.content.size()); }

// "program, 4006 bytes, 2024-06-01 12:00:00, shortcuts desktop, label "Tool"":
// the fields of sea list, named, since a lone "-" would read as a removal.
std::string record_summary(const Record& record) {
    std::string shortcuts =
        record.shortcut_flags ? "shortcuts " + shortcut_names(record.shortcut_flags) : "no shortcut";
    return std::string(kind_name(record.kind)) + ", " + bytes_text(record.content.size()) + ", " +
           date_text(record.date) + ", " + shortcuts + ", label " + quoted(record.label);
}

Difference file_presence(const Record& record, char mark) {
    Difference difference;
    difference.section = DiffSection::files;
    difference.mark = mark;
    difference.subject = shown_text(record.name);
    difference.lines.push_back(record_summary(record));
    difference.brief = std::string("file ") + (mark == '+' ? "added" : "removed") + ": " + difference.subject;
    return difference;
}

// The rows of a file that both install, in the order sea list shows them;
// the content is compared by its SHA-256, shortened to what tells them apart
// on a screen.
std::vector<DiffRow> file_changes(const Record& a, const Record& b) {
    std::vector<DiffRow> rows;
    auto add = [&rows](const char* what, const std::string& before, const std::string& after) {
        if (before != after) rows.push_back({what, before, after});
    };
    add("name", shown_text(a.name), shown_text(b.name));
    add("kind", kind_name(a.kind), kind_name(b.kind));
    add("size", bytes_text(a.content.size()), bytes_text(b.content.size()));
    add("date", date_text(a.date), date_text(b.date));
    add("shortcuts", shortcut_names(a.shortcut_flags), shortcut_names(b.shortcut_flags));
    add("label", quoted(a.label), quoted(b.label));
    std::string digest_a = digest_of(a), digest_b = digest_of(b);
    if (digest_a != digest_b)
        rows.push_back({"content", "sha256 " + digest_a.substr(0, 16), "sha256 " + digest_b.substr(0, 16)});
    return rows;
}

// Shared files and fonts have folders of their own; programs and startup
// programs share the installation folder.
std::string place_key(const Record& record) {
    const char* folder = record.kind == kind_shared ? "shared:" : record.kind == kind_font ? "font:" : "dir:";
    return folder + file_key(record.name);
}

std::string name_key(const Record& record) { return file_key(record.name); }

const size_t unmatched = static_cast<size_t>(-1);

// For each record of a, its partner in b, or unmatched: first the same file
// in the same place, then, among those left, the same name in another kind,
// so that a file moved from one kind to another shows as a kind changed.
std::vector<size_t> match_records(const std::vector<Record>& a, const std::vector<Record>& b) {
    std::vector<size_t> partner(a.size(), unmatched);
    std::vector<bool> taken(b.size(), false);
    for (std::string (*key)(const Record&) : {place_key, name_key}) {
        std::map<std::string, std::vector<size_t>> waiting;
        for (size_t j = b.size(); j-- > 0;) {
            if (!taken[j]) waiting[key(b[j])].push_back(j);
        }
        for (size_t i = 0; i < a.size(); ++i) {
            std::vector<size_t>& candidates = waiting[key(a[i])];
            if (partner[i] != unmatched || candidates.empty()) continue;
            partner[i] = candidates.back();
            taken[partner[i]] = true;
            candidates.pop_back();
        }
    }
    return partner;
}

Difference file_change(const Record& b, const std::vector<DiffRow>& rows) {
    Difference difference;
    difference.section = DiffSection::files;
    difference.mark = '~';
    difference.subject = shown_text(b.name);
    difference.brief = "file changed: " + difference.subject + " (";
    for (size_t r = 0; r < rows.size(); ++r) difference.brief += (r ? ", " : "") + rows[r].what;
    difference.brief += ")";
    difference.rows = rows;
    return difference;
}

void compare_files(const std::vector<Record>& a, const std::vector<Record>& b, std::vector<Difference>& out) {
    std::vector<size_t> partner = match_records(a, b);
    std::vector<Difference> files;
    std::vector<bool> matched(b.size(), false);
    // The partners' places in b, in a's order: the files are installed in
    // record order, and the uninstall entry lists them so.
    std::vector<size_t> order;
    for (size_t i = 0; i < a.size(); ++i) {
        if (partner[i] == unmatched) {
            files.push_back(file_presence(a[i], '-'));
            continue;
        }
        matched[partner[i]] = true;
        order.push_back(partner[i]);
        std::vector<DiffRow> rows = file_changes(a[i], b[partner[i]]);
        if (!rows.empty()) files.push_back(file_change(b[partner[i]], rows));
    }
    for (size_t j = 0; j < b.size(); ++j) {
        if (!matched[j]) files.push_back(file_presence(b[j], '+'));
    }
    std::stable_sort(files.begin(), files.end(), [](const Difference& x, const Difference& y) {
        return file_key(x.subject) < file_key(y.subject);
    });
    out.insert(out.end(), files.begin(), files.end());
    if (!std::is_sorted(order.begin(), order.end())) {
        Difference difference;
        difference.section = DiffSection::files;
        difference.mark = '~';
        difference.subject = "order";
        difference.lines.push_back("the files they share are installed in another order");
        difference.brief = "file order: the files they share are installed in another order";
        out.push_back(difference);
    }
}

// "3040 bytes in the executable, 31420 in Disk2.SEA": the stored payload's
// parts, the stub not counted.
std::string parts_text(const std::vector<size_t>& sizes) {
    std::string text = bytes_text(sizes[0]) + " in the executable";
    for (size_t i = 1; i < sizes.size(); ++i)
        text += ", " + std::to_string(sizes[i]) + " in " + disk_file_name(static_cast<int>(i) + 1);
    return text;
}

void compare_packing(const ComparedInstaller& a, const ComparedInstaller& b, std::vector<Difference>& out) {
    auto add = [&out](const char* what, const std::string& before, const std::string& after) {
        if (before != after) out.push_back(row_difference(DiffSection::packaging, what, before, after));
    };
    const ArchiveHeader& x = a.installer.header;
    const ArchiveHeader& y = b.installer.header;
    add("stub size", bytes_text(static_cast<size_t>(a.installer.archive_offset)),
        bytes_text(static_cast<size_t>(b.installer.archive_offset)));
    add("stub date", date_text(x.stub_date), date_text(y.stub_date));
    add("stub checksum", hex(x.stub_checksum), hex(y.stub_checksum));
    bool resigned = a.signature == b.signature && a.certificate_table != b.certificate_table;
    add("signature", a.signature, b.signature + (resigned ? " (another signature)" : ""));
    add("compression", x.flags & packing_flags ? "on" : "off", y.flags & packing_flags ? "on" : "off");
    // The level is not recorded: it shows only as other stored bytes.
    if (a.stored_digest != b.stored_digest) {
        std::string same = a.stored_size == b.stored_size ? ", other bytes" : "";
        out.push_back(row_difference(DiffSection::packaging, "stored payload", bytes_text(a.stored_size),
                                     bytes_text(b.stored_size) + same));
    }
    // One part is the payload's size again; the split shows with disks only.
    if (a.part_sizes.size() > 1 || b.part_sizes.size() > 1)
        add("disk split", parts_text(a.part_sizes), parts_text(b.part_sizes));
    add("header key", hex(a.header_key), hex(b.header_key));
}

std::string short_signature(const SignatureCheck& check) {
    if (!check.present) return "not signed";
    if (check.broken()) return "signed, broken";
    // Unchecked, for want of a tool: no name, and no word on trust.
    if (!check.verifies) return "signed";
    std::string signer = check.subject.empty() ? "signed" : "signed by " + shown_utf8(check.subject);
    return signer + (check.chained ? "" : ", not chained to a trusted root");
}

}  // namespace

ComparedInstaller read_compared_installer(const std::string& path) {
    ComparedInstaller compared;
    try {
        compared.installer = open_installer(path);
        GatheredPayload gathered = gather_stored_payload(compared.installer);
        compared.records = read_records(compared.installer, gathered.stored);
        compared.part_sizes = gathered.part_sizes;
        compared.stored_size = gathered.stored.size();
        compared.stored_digest = sha256_hex(gathered.stored.data(), gathered.stored.size());
    } catch (const ArchiveProblem& problem) {
        // Either installer may be the one at fault: the message names it.
        throw ArchiveProblem(problem.code, path + ": " + problem.what());
    } catch (const std::exception& problem) {
        throw ArchiveProblem(0, path + ": " + problem.what());
    }
    const Bytes& exe = compared.installer.executable;
    compared.header_key = load_le32(&exe[static_cast<size_t>(compared.installer.archive_offset) + 8]);
    compared.signature = short_signature(check_signature(path, exe));
    compared.certificate_table.assign(exe.begin() + compared.installer.archive_end, exe.end());
    return compared;
}

bool Comparison::installs_differently() const {
    for (const Difference& difference : differences) {
        if (difference.section != DiffSection::packaging) return true;
    }
    return false;
}

Comparison compare_installers(const ComparedInstaller& before, const ComparedInstaller& after) {
    Comparison comparison;
    std::vector<Difference>& out = comparison.differences;
    const ArchiveHeader& a = before.installer.header;
    const ArchiveHeader& b = after.installer.header;
    compare_texts(a, b, out);
    compare_flags(a.flags, b.flags, out);
    compare_architectures(before.installer.executable, after.installer.executable, out);
    compare_files(before.records, after.records, out);
    compare_packing(before, after, out);
    std::stable_sort(out.begin(), out.end(),
                     [](const Difference& x, const Difference& y) { return x.section < y.section; });
    return comparison;
}
