// What `sea try NEW --over OLD` reports of the upgrade: the prefix after the
// old installation against the prefix after the new one, sorted the way a
// packager reads an upgrade (which files were replaced, which came, went or
// stayed as they were, what the registry and the shared-file counts became),
// and the shared files that the upgrade stopped counting, which stay on
// purpose; and what it warns of: what the old version installed that the new
// one no longer ships and that copying over leaves in place, and a
// downgrade.
#include "builder/try.h"

#include "builder/ansi.h"
#include "archive/format.h"
#include "builder/reader.h"
#include "foundation/string.h"

#include <ctype.h>
#include <stdlib.h>

#include <algorithm>

namespace {

const char shared_counts_key[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs > ";

bool starts_with_no_case(const std::string& text, const char* start) {
    for (size_t i = 0; start[i]; ++i) {
        if (i >= text.size() ||
            tolower(static_cast<unsigned char>(text[i])) != tolower(static_cast<unsigned char>(start[i])))
            return false;
    }
    return true;
}

bool is_count(const std::string& entry) { return starts_with_no_case(entry, shared_counts_key); }

bool is_file_or_folder(const std::string& entry) { return entry.compare(0, 3, "C:\\") == 0; }

bool same_no_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

const char uninstall_keys[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string utf8_of(const String& ansi) {
    std::string text(ansi.text(), static_cast<size_t>(ansi.length())), utf8;
    return from_ansi(text, utf8) ? utf8 : text;
}

std::string without_trailing_slash(std::string path) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

std::string file_name_of(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

std::string folder_of_entry(const std::string& path) {
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool ends_with_no_case(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && same_no_case(text.substr(text.size() - end.size()), end);
}

// A value of the product's uninstall key, as the prefix holds it.
std::string uninstall_value(const Snapshot& prefix, const std::string& product, const char* name) {
    auto value = prefix.find(uninstall_keys + product + " > " + name);
    return value == prefix.end() ? "" : registry_string(value->second);
}

// Whether the new installer stores a file at path: its program kinds below
// the installation folder, shared files below the shared folder, fonts in
// the Fonts folder.
bool ships_file(const Shipped& shipped, const std::string& path, const std::string& location,
                const std::string& shared) {
    for (const ShippedFile& file : shipped.files) {
        if (file.kind == kind_font) {
            if (same_no_case(file_name_of(path), file.name) && ends_with_no_case(folder_of_entry(path), "\\Fonts"))
                return true;
        } else {
            const std::string& folder = file.kind == kind_shared ? shared : location;
            if (!folder.empty() && same_no_case(path, folder + "\\" + file.name)) return true;
        }
    }
    return false;
}

// A key of the product's own below Software, in the machine's part or the
// user's: the key itself, what lies below it, and the keys above it that the
// installation made.
bool in_product_key(const std::string& entry, const std::string& registry, bool above_too) {
    if (registry.empty()) return false;
    for (const char* root : {"HKLM\\Software\\", "HKCU\\Software\\"}) {
        std::string key = root + without_trailing_slash(registry);
        size_t value = entry.find(" > ");
        std::string entry_key = entry.substr(0, value);
        if (same_no_case(entry_key, key) || starts_with_folder(entry_key, key)) return true;
        if (above_too && value == std::string::npos && starts_with_folder(key, entry_key)) return true;
    }
    return false;
}

// A registry entry that the old installation made, the new one did not
// write, and the upgrade left: the old product key, a font's registration
// whose file the new one does not ship, and the version numbers that a
// version without a dot does not write.
bool registry_dropped(const Change& change, const Shipped& old_version, const Shipped& new_version) {
    const std::string& entry = change.entry;
    std::string product_key = uninstall_keys + new_version.product;
    if (starts_with_no_case(entry, (product_key + " > ").c_str())) {
        std::string name = entry.substr(product_key.size() + 3);
        return (name == "VersionMajor" || name == "VersionMinor") &&
               new_version.version.find('.') == std::string::npos;
    }
    if (starts_with_no_case(entry, "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts > ") ||
        starts_with_no_case(entry, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Fonts > ")) {
        std::string file = registry_string(change.after);
        if (file.empty()) return false;
        for (const ShippedFile& font : new_version.files)
            if (font.kind == kind_font && same_no_case(font.name, file_name_of(file))) return false;
        for (const ShippedFile& font : old_version.files)
            if (font.kind == kind_font && same_no_case(font.name, file_name_of(file))) return true;
        return false;
    }
    return in_product_key(entry, old_version.registry, false) && !in_product_key(entry, new_version.registry, true);
}

}  // namespace

std::vector<Change> shared_counts(const std::vector<Change>& changes) {
    std::vector<Change> counts;
    for (const Change& change : changes)
        if (is_count(change.entry)) counts.push_back(change);
    return counts;
}

Upgrade sort_upgrade(const std::vector<Change>& changes, const std::vector<Change>& old_added,
                     const Snapshot& after_old, const Snapshot& after_new) {
    Upgrade upgrade;
    for (const Change& change : changes) {
        if (is_count(change.entry)) continue;
        if (!is_file_or_folder(change.entry)) {
            upgrade.registry.push_back(change);
        } else if (change.before.empty()) {
            upgrade.added.push_back(change);
        } else if (change.after.empty()) {
            upgrade.removed.push_back(change);
        } else {
            upgrade.replaced.push_back(change);
        }
    }
    // The files are what the packager shipped; the folders that hold them
    // would only repeat the list.
    for (const Change& change : old_added) {
        if (!is_file_or_folder(change.entry) || change.after.empty() || change.after == "folder") continue;
        auto now = after_new.find(change.entry);
        if (now != after_new.end() && now->second == change.after)
            upgrade.left.push_back({change.entry, change.after, change.after});
    }
    // Both snapshots are sorted by entry: a merge gives each count once.
    auto a = after_old.begin(), b = after_new.begin();
    while (a != after_old.end() || b != after_new.end()) {
        if (b == after_new.end() || (a != after_old.end() && a->first < b->first)) {
            if (is_count(a->first)) upgrade.counts.push_back({a->first, a->second, ""});
            ++a;
        } else if (a == after_old.end() || b->first < a->first) {
            if (is_count(b->first)) upgrade.counts.push_back({b->first, "", b->second});
            ++b;
        } else {
            if (is_count(a->first)) upgrade.counts.push_back({a->first, a->second, b->second});
            ++a;
            ++b;
        }
    }
    return upgrade;
}

size_t keep_shared_files_dropped(Aftermath& after, const Upgrade& upgrade) {
    std::vector<std::string> dropped;
    for (const Change& count : upgrade.counts) {
        if (!count.before.empty() && count.after.empty())
            dropped.push_back(count.entry.substr(sizeof shared_counts_key - 1));
    }
    size_t moved = 0;
    std::vector<Change> left;
    for (const Change& change : after.left) {
        bool kept = false;
        for (const std::string& file : dropped) {
            kept = kept || (change.after != "folder" && same_no_case(change.entry, file)) ||
                   (change.after == "folder" && starts_with_folder(file, change.entry));
        }
        if (kept) {
            after.kept.push_back(change);
            ++moved;
        } else {
            left.push_back(change);
        }
    }
    after.left = left;
    std::sort(after.kept.begin(), after.kept.end(),
              [](const Change& a, const Change& b) { return a.entry < b.entry; });
    return moved;
}

Shipped shipped_by(const Installer& installer) {
    Shipped shipped;
    shipped.product = utf8_of(installer.header.product_name);
    shipped.version = utf8_of(installer.header.version_text);
    shipped.registry = utf8_of(installer.header.product_registry);
    for (const Record& record : read_records(installer, gather_stored_payload(installer).stored)) {
        std::string name;
        if (!from_ansi(record.name, name)) name = record.name;
        shipped.files.push_back({record.kind, name});
        // date_text is fixed-width, so that its order is the dates'.
        if (record.date.is_set() && date_text(record.date) > shipped.newest) shipped.newest = date_text(record.date);
    }
    return shipped;
}

std::vector<Change> dropped_by_upgrade(const std::vector<Change>& old_added, const Snapshot& after_new,
                                       const Shipped& old_version, const Shipped& new_version) {
    std::string location = without_trailing_slash(uninstall_value(after_new, new_version.product, "InstallLocation"));
    std::string shared = without_trailing_slash(uninstall_value(after_new, new_version.product, "SharedPath"));
    std::vector<Change> dropped;
    for (const Change& change : old_added) {
        auto now = after_new.find(change.entry);
        if (change.after.empty() || now == after_new.end() || now->second != change.after) continue;
        if (is_count(change.entry)) continue;
        bool stays;
        if (is_file_or_folder(change.entry)) {
            // The new installer keeps an uninstaller of the same date and
            // adds to the log; neither is the old version's own. Every
            // shortcut it makes is saved anew, with the time of saving: one
            // that is as it was is one it did not make.
            bool own = !location.empty() && (same_no_case(change.entry, location + "\\Uninstall.EXE") ||
                                              same_no_case(change.entry, location + "\\Install.LOG"));
            stays = change.after != "folder" && !own && !ships_file(new_version, change.entry, location, shared);
        } else {
            stays = registry_dropped(change, old_version, new_version);
        }
        if (stays) dropped.push_back({change.entry, change.after, change.after});
    }
    return dropped;
}

int compare_installed_version(const std::string& installed, const std::string& version) {
    double old_number = String(installed.c_str()).to_double();
    double new_number = atof(version.c_str());
    if (old_number == 0 || new_number == 0) return 2;
    return old_number == new_number ? 0 : old_number < new_number ? -1 : 1;
}

std::string downgrade_warning(const Snapshot& after_old, const Shipped& old_version, const Shipped& new_version) {
    // The installer finds no previous installation without a location.
    std::string key = uninstall_keys + new_version.product + " > ";
    if (!after_old.count(key + "InstallLocation")) return "";
    std::string installed = uninstall_value(after_old, new_version.product, "DisplayVersion");
    int order = compare_installed_version(installed, new_version.version);
    if (order == 1)
        return "this is a downgrade: the installed version " + installed + " is newer than " + new_version.version +
               ", as the installer compares versions (its question says \"A newer version of " +
               new_version.product + " is installed\")";
    if (order == -1 || new_version.newest.empty() || old_version.newest.empty() ||
        !(new_version.newest < old_version.newest))
        return "";
    std::string versions = order == 0 ? "both are version " + installed + " as the installer compares versions"
                                      : "the installer finds no number to compare in the versions \"" + installed +
                                            "\" and \"" + new_version.version + "\"";
    return "this is a downgrade: " + versions + ", and the new installer's newest file, of " + new_version.newest +
           ", is older than the old one's, of " + old_version.newest;
}
