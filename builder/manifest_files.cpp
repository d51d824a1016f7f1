// Expanding [[file]] entries. Directory walks and pattern matches are sorted
// by their bytes, never by the locale, so the same tree gives the same
// archive on every machine; sizes are taken from the file system and checked
// against the format's limits before anything is read.
#include "builder/manifest_files.h"

#include "builder/ansi.h"
#include "builder/system.h"

#include <ctype.h>
#include <stdlib.h>

#include <algorithm>
#include <initializer_list>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A source counts as a pattern when it holds any of the glob characters "*", "?" or "[" anywhere;
// a source with one of them is never looked up as a plain path.
bool is_pattern(const std::string& source) { return source.find_first_of("*?[") != std::string::npos; }

// Splits at the last "/" or "\", so it works on host paths and on archive names alike; a name with
// neither comes back whole.
std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops only the last extension of the last part: "bin\tool.v2.exe" gives "tool.v2", while a name
// whose only dot leads it, ".profile", stays whole.
std::string stem(const std::string& name) {
    std::string last = base_name(name);
    size_t dot = last.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
}

std::string backslashes(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// A file before it gets its archive name; relative becomes that name once backslashes replace its
// slashes.
struct Found {
    std::string path;      // on the host
    std::string relative;  // below the source, with '/'
};

// Every file below dir (symbolic links to files count, links to directories
// are not followed), sorted by relative path.
std::vector<Found> walk(const std::string& dir) {
    std::vector<Found> found;
    // Without follow_directory_symlink the iterator does not descend through links to directories,
    // while is_regular_file follows links, so a link to a file is kept under the link's own name.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        found.push_back({entry.path().string(), entry.path().lexically_relative(dir).generic_string()});
    }
    // std::string's less-than compares bytes, not by locale, so the archive order is the same on
    // every machine.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.relative < b.relative; });
    return found;
}

// One part of a pattern against one name: "*" any run of characters, "?" one,
// "[abc]", "[a-z]" and "[!abc]" one of a set. A leading dot of the name is
// matched only by a dot in the pattern.
bool part_matches(const char* pattern, const char* name, bool at_start = true) {
    // Both pointers advance together; a "[...]" set moves pattern to its "]" so the increment
    // steps past it.
    for (; *pattern; ++pattern, ++name) {
        // Only the first character is checked: at_start is cleared after it and the "*" recursion
        // passes false, so "*.txt" does not match ".hidden.txt" but ".*" does.
        if (at_start && *name == '.' && *pattern != '.') return false;
        at_start = false;
        if (*pattern == '*') {
            while (pattern[1] == '*') ++pattern;
            // Tries the rest of the pattern at every split of the name, the empty remainder
            // included, so "*" can take all or none of it.
            for (const char* rest = name;; ++rest) {
                if (part_matches(pattern + 1, rest, false)) return true;
                if (!*rest) return false;
            }
        }
        // A literal, "?" or a set needs a character; an exhausted name fails here.
        if (!*name) return false;
        if (*pattern == '[') {
            const char* p = pattern + 1;
            // Both "!" and "^" negate the set.
            bool negated = *p == '!' || *p == '^';
            if (negated) ++p;
            bool found = false;
            const char* first = p;
            // A "]" right after "[" or "[!" is a member, not the end, so "[]a]" matches "]" or
            // "a".
            for (; *p && (*p != ']' || p == first); ++p) {
                // A "-" before "]" or at the end is literal: "[a-]" holds "a" and "-". Ranges
                // compare unsigned bytes, so ANSI bytes above 0x7F sort after ASCII.
                if (p[1] == '-' && p[2] && p[2] != ']') {
                    found |= static_cast<unsigned char>(*name) >= static_cast<unsigned char>(p[0]) &&
                             static_cast<unsigned char>(*name) <= static_cast<unsigned char>(p[2]);
                    p += 2;
                } else {
                    found |= *name == *p;
                }
            }
            // An unclosed bracket is a plain character.
            if (!*p) {
                // With no closing "]", the "[" matches only itself and the characters after it are
                // then matched one by one as ordinary pattern characters.
                if (*name != '[') return false;
                continue;
            }
            // A plain set must find the character and a negated one must not; equal flags mean a
            // miss.
            if (found == negated) return false;
            pattern = p;
            continue;
        }
        if (*pattern != '?' && *pattern != *name) return false;
    }
    // The pattern is used up, so the match holds only if the name is too.
    return !*name;
}

// A pattern's parts below the folder it starts from: "*" and "?" stay within
// one part, "**" as a whole part matches any number of folders, none
// included. Names starting with a dot are matched only by a part that starts
// with one, and links to folders are not followed.
class PatternMatcher {
public:
    // parts holds only the pattern's parts below the starting folder, first of them holding a
    // wildcard; match indexes it from zero, so it must not be empty.
    explicit PatternMatcher(std::vector<std::string> parts) : parts_(std::move(parts)) {}

    // found_ is cleared on each call, so one matcher can be run again; the result is a copy.
    std::vector<Found> match(const std::string& dir) {
        found_.clear();
        visit(dir, "", 0);
        std::sort(found_.begin(), found_.end(), [](const Found& a, const Found& b) { return a.relative < b.relative; });
        found_.erase(std::unique(found_.begin(), found_.end(),
                                 [](const Found& a, const Found& b) { return a.relative == b.relative; }),
                     found_.end());
        return found_;
    }

private:
    static std::string joined(const std::string& a, const std::string& b) { return a.empty() ? b : a + "/" + b; }

    void visit(const std::string& dir, const std::string& relative, size_t part) {
        // On the last part a match is reported; on earlier parts it is only descended into.
        const bool last = part + 1 == parts_.size();
        // Errors are gathered but not checked: a folder that cannot be listed yields no entries.
        std::error_code error;
        // "**" first matches zero folders by moving on to the next part in the same folder, then
        // descends into each subfolder keeping the same part, which gives any depth.
        if (parts_[part] == "**") {
            // Everything below: the directory itself, walked by the caller.
            if (last) {
                // A trailing "**" reports the folder itself with its relative path, possibly
                // empty; expand then walks it.
                found_.push_back({dir, relative});
                return;
            }
            visit(dir, relative, part + 1);
            for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
                std::string name = entry.path().filename().string();
                // Folders starting with a dot, links and non-folders are skipped, so "**" never
                // enters hidden folders or links.
                if (name[0] == '.' || entry.is_symlink() || !entry.is_directory()) continue;
                visit(entry.path().string(), joined(relative, name), part);
            }
            return;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
            std::string name = entry.path().filename().string();
            if (!part_matches(parts_[part].c_str(), name.c_str())) continue;
            if (last) {
                // The last part may match a folder; expand then walks it whole.
                found_.push_back({entry.path().string(), joined(relative, name)});
            } else if (entry.is_directory() && !entry.is_symlink()) {
                visit(entry.path().string(), joined(relative, name), part + 1);
            }
        }
    }

    std::vector<std::string> parts_;
    std::vector<Found> found_;
};

// The matches of a pattern, each with its name below the last folder
// before the first part with a wildcard.
std::vector<Found> pattern_matches(const std::string& path) {
    std::vector<std::string> parts;
    std::string root = fs::path(path).root_path().string();
    for (const fs::path& part : fs::path(path).relative_path()) {
        // A trailing separator yields an empty part, which is dropped.
        if (!part.empty()) parts.push_back(part.string());
    }
    size_t fixed = 0;
    while (fixed < parts.size() && !is_pattern(parts[fixed])) ++fixed;
    std::string dir = root;
    for (size_t i = 0; i < fixed; ++i) dir += parts[i] + (i + 1 < fixed ? "/" : "");
    // A pattern whose first part has a wildcard, like "*.txt", starts from the current folder.
    if (dir.empty()) dir = ".";
    return PatternMatcher(std::vector<std::string>(parts.begin() + fixed, parts.end())).match(dir);
}

}  // namespace

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with or without an extension, in
// any case: Windows opens the device, not a file.
bool is_device_name(const std::string& part) {
    // Only the part before the first dot counts and trailing blanks are dropped, so "com1.txt" and
    // "CON .log" are both devices; "COM0" and "COM10" are not.
    std::string stem = part.substr(0, part.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
        if (stem == device) return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

std::string name_problem(const std::string& name) {
    if (name.empty()) return "the name is empty";
    // The installer's rule first, so that what it would refuse is never built.
    NameFault fault = entry_name_fault(name.c_str());
    if (fault != NameFault::none) return name_fault_meaning(fault);
    size_t start = 0;
    for (;;) {
        size_t end = name.find('\\', start);
        // The name is split at each backslash, the last part running to the end; "a\\b" has an
        // empty part between the two separators.
        std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty()) return "the name has an empty part";
        if (part == ".") return "the name has a part \".\"";
        if (part.back() == '.' || part.back() == ' ')
            return "the part \"" + part + "\" ends in a dot or a blank, which Windows drops from names";
        if (is_device_name(part)) return "\"" + part + "\" is a name that Windows keeps for a device";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Bytes from 0x80 up pass; they are ANSI characters of the installer's code page.
    for (unsigned char c : name) {
        if (c < 0x20 || std::string("<>:\"/|?*").find(static_cast<char>(c)) != std::string::npos)
            return "the name holds a character that Windows refuses in names";
    }
    return "";
}

void FileExpander::expand(const FileRequest& request, std::vector<ManifestFile>& files) {
    std::string source;
    // Each "${NAME}" is replaced by the environment variable's value; "${HOME}/x" with HOME set to
    // "/home/u" gives "/home/u/x". Any other "$" is kept as it is.
    for (size_t i = 0; i < request.source.size(); ++i) {
        if (request.source.compare(i, 2, "${") != 0) {
            source += request.source[i];
            continue;
        }
        size_t end = request.source.find('}', i);
        if (end == std::string::npos) throw ManifestError(request.describe + ": \"${\" without \"}\"");
        std::string variable = request.source.substr(i + 2, end - i - 2);
        const char* value = getenv(variable.c_str());
        if (!value) throw ManifestError(request.describe + ": the environment variable " + variable + " is not set");
        source += value;
        // The index moves to the "}", and the loop's increment steps past it.
        i = end;
    }
    if (source.empty()) throw ManifestError(request.describe + ": the source is empty");
    // An absolute source is used as it is; a relative one is prefixed with base_.
    std::string path = fs::path(source).has_root_path() ? source : base_ + source;
    if (request.has_name && request.name.empty()) throw ManifestError(request.describe + ": the name is empty");

    std::vector<Found> found;
    // many stays true unless the source is a single regular file; it decides how the name and the
    // label apply.
    bool many = true;
    if (path.find("**") != std::string::npos) {
        // The names keep the path below the folders before the first wildcard.
        for (const Found& match : pattern_matches(path)) {
            if (fs::is_directory(match.path)) {
                for (Found& below : walk(match.path))
                    found.push_back({below.path, match.relative.empty() ? below.relative
                                                                        : match.relative + "/" + below.relative});
            } else if (fs::is_regular_file(match.path)) {
                found.push_back(match);
            }
        }
        // Walking matched folders puts their files after the match itself, so the merged list is
        // sorted again.
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.relative < b.relative; });
        if (found.empty()) throw ManifestError(request.describe + ": no file matches " + path);
    } else if (is_pattern(source)) {
        std::vector<std::string> paths;
        for (const Found& match : pattern_matches(path)) paths.push_back(match.path);
        std::sort(paths.begin(), paths.end());
        for (const std::string& match : paths) {
            if (fs::is_directory(match)) {
                for (Found& below : walk(match)) found.push_back({below.path, base_name(match) + "/" + below.relative});
            } else if (fs::is_regular_file(match)) {
                found.push_back({match, base_name(match)});
            }
        }
        if (found.empty()) throw ManifestError(request.describe + ": no file matches " + path);
    } else {
        std::error_code error;
        fs::file_status status = fs::status(path, error);
        // fs::status follows links, so a broken link is reported as not found.
        if (error || !fs::exists(status)) throw ManifestError(request.describe + ": source not found: " + path);
        if (fs::is_directory(status)) {
            // A plain folder is walked without its own name: "assets" gives "img/a.png", not
            // "assets/img/a.png".
            found = walk(path);
            if (found.empty()) throw ManifestError(request.describe + ": no file below " + path);
        } else if (fs::is_regular_file(status)) {
            found.push_back({path, base_name(path)});
            many = false;
        } else {
            throw ManifestError(request.describe + ": not a file or directory: " + path);
        }
    }
    if (many && request.has_label) throw ManifestError(request.describe + ": a label needs a source of one file");
    // Each file is added in turn; add throws on the first that fails, leaving the earlier ones in
    // files.
    for (const Found& file : found) add(request, file.path, file.relative, many, files);
}

void FileExpander::add(const FileRequest& request, const std::string& path, const std::string& relative, bool many,
                       std::vector<ManifestFile>& files) {
    ManifestFile file;
    file.source = path;
    file.entry = request.describe;
    std::string relative_ansi;
    if (!to_ansi(relative, relative_ansi)) {
        std::string problem = ansi_problem(relative, "the name");
        // A reason not in the "the ..." form cannot follow the name, so the message falls back to
        // the UTF-8 reason.
        if (problem.compare(0, 4, "the ") != 0) problem = "the name is not valid UTF-8";
        throw ManifestError(request.describe + ": " + relative + ": " + problem);
    }
    // A single file takes the given name whole; for many, the name becomes a folder: "Docs" with
    // "a/b.txt" gives "Docs\a\b.txt".
    if (!many && request.has_name) {
        file.name = backslashes(request.name);
    } else if (request.has_name) {
        file.name = backslashes(request.name + "/" + relative_ansi);
    } else {
        file.name = backslashes(relative_ansi);
    }
    // Names are kept in the installer's code page and shown in the tool's.
    std::string shown = file.name;
    from_ansi(file.name, shown);
    std::string problem = name_problem(file.name);
    // The reason may quote an ANSI part of the name, so it is shown in the tool's code page too.
    from_ansi(problem, problem);
    if (!problem.empty()) throw ManifestError(request.describe + ": name \"" + shown + "\": " + problem);
    if (request.kind == kind_font && file.name.find('\\') != std::string::npos)
        throw ManifestError(request.describe + ": name \"" + shown +
                            "\": a font goes straight into the Fonts folder, without a directory");
    if (request.shortcut_flags && request.kind != kind_program && request.kind != kind_startup_program)
        throw ManifestError(request.describe + ": shortcuts are made for programs and startup programs only");
    file.kind = request.kind;
    file.shortcut_flags = request.shortcut_flags;
    // Without a label, the name's stem is used: "bin\tool.exe" gives "tool".
    file.label = request.has_label ? request.label : stem(file.name);
    // The label is checked only when it names a shortcut file, on the desktop or in the Start
    // menu.
    if ((file.kind == kind_program || file.kind == kind_startup_program) &&
        (file.shortcut_flags & (shortcut_desktop | shortcut_start_menu))) {
        NameFault fault = path_text_fault(file.label.c_str(), true);
        std::string label = file.label;
        from_ansi(label, label);
        if (fault != NameFault::none)
            throw ManifestError(request.describe + ": label \"" + label + "\": " + name_fault_meaning(fault) +
                                "; it names the shortcut's file");
    }

    std::error_code error;
    uintmax_t size = fs::file_size(path, error);
    int64_t modified = 0;
    if (error || !file_modified(path, modified)) throw ManifestError(request.describe + ": cannot read " + path);
    file.size = static_cast<uint64_t>(size);
    file.date = date_of(request, modified);

    // The record's length is an i32, and the whole plain payload must fit
    // the block that carries it.
    uint64_t record = file.size + file.name.size() + file.label.size() + record_fixed_size;
    // The size is checked before it is counted, so a single file too large is reported as such.
    if (file.size > static_cast<uint64_t>(i32_max))
        throw ManifestError(request.describe + ": " + path + " is larger than a file of an installer can be (" +
                            std::to_string(i32_max) + " bytes)");
    // payload_ sums the records of every file added through this expander, across all requests, so
    // a later file can push the total over the limit.
    payload_ += record;
    if (payload_ > options_.payload_limit)
        throw ManifestError(request.describe + ": " + path + " makes the payload larger than an installer can hold (" +
                            std::to_string(options_.payload_limit) + " bytes)");
    files.push_back(file);
}

DateTime FileExpander::date_of(const FileRequest& request, int64_t modified) const {
    // The date is chosen in order: the entry's own, then the manifest's default, then the file's
    // time on disk.
    if (request.date) return *request.date;
    if (default_date_) return *default_date_;
    // With SOURCE_DATE_EPOCH at 1000, a file modified at 2000 gets 1000, while one modified at 500
    // keeps 500.
    if (options_.source_date_epoch && modified > *options_.source_date_epoch) modified = *options_.source_date_epoch;
    return local_date(modified);
}
