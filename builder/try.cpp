// `sea try`. The prefix comes from the project's sandbox script, carried in
// the tool with the script that tells which kind of prefix this machine can
// run; the installer and the robot are copied into it, since no drive of the
// sandbox reaches this machine's files. Wine itself writes to its prefix
// whenever a program starts (it rescans fonts, for one), so a bare run of a
// system program comes first and whatever it changes is left out of every
// comparison.
#include "builder/try.h"

#include "archive/image_fields.h"
#include "builder/ansi.h"
#include "builder/build.h"
#include "builder/info.h"
#include "builder/pictures.h"
#include "builder/reader.h"
#include "builder/report.h"
#include "builder/writer.h"
#include "builder/system.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

extern const unsigned char sea_embedded_stub[];
extern const size_t sea_embedded_stub_size;
extern const unsigned char sea_embedded_robot[];
extern const size_t sea_embedded_robot_size;
extern const unsigned char sea_embedded_stub64[];
extern const size_t sea_embedded_stub64_size;
extern const long long sea_embedded_stub64_time;
extern const unsigned char sea_embedded_robot64[];
extern const size_t sea_embedded_robot64_size;
extern const unsigned char sea_embedded_sandbox[];
extern const size_t sea_embedded_sandbox_size;
extern const unsigned char sea_embedded_wine_arch[];
extern const size_t sea_embedded_wine_arch_size;

namespace fs = std::filesystem;

namespace {

const char uninstall_keys[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class TryError : public std::runtime_error {
public:
    explicit TryError(const std::string& message) : std::runtime_error(message) {}
};

// The page of a try with --report: every section printed goes to it too.
TryPage* page = nullptr;

// A message of the run, printed and noted on the page.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    text.resize(text.size() - 1);
    fputs(text.c_str(), stdout);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (page) page->note(text);
}

// A warning of the run: printed, and named in the page's verdict. It does
// not fail the try, as the warnings of `sea check` do not fail a build.
void warn(const std::string& text) {
    printf("Warning: %s.\n", text.c_str());
    std::string sentence = text + ".";
    sentence[0] = static_cast<char>(toupper(static_cast<unsigned char>(sentence[0])));
    if (page) page->warning(sentence);
}

void write_file_bytes(const std::string& path, const void* bytes, size_t size, bool executable) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out) throw TryError("cannot write " + path);
    out.close();
    if (executable) fs::permissions(path, fs::perms::owner_exec | fs::perms::owner_read, fs::perm_options::add);
}

// A text as the robot reads it: in double quotes, with C escapes.
std::string robot_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A program's path in the prefix, which is UTF-8 as the host names its
// files, in quotes as the shell quotes a file that is double-clicked, and
// then arguments: each character beyond ASCII spelled for the robot's wide
// start, so that an installer named in any script starts (a Windows-1252
// spelling would name no file).
std::string robot_program(const std::string& path, const std::string& arguments) {
    std::string quoted = robot_text("\"" + path + "\"" + arguments);
    std::string wide;
    return to_robot_wide(quoted, wide) ? wide : quoted;
}

// Entries and values come from the prefix, where a program may have put
// any character: they are shown in UTF-8 with control characters escaped.
std::string shown(const std::string& entry, const std::string& text) {
    std::string name = shown_utf8(entry);
    if (text == "folder") return name + "\\";
    if (text == "key") return "[" + name + "]";
    if (entry.find(" > ") != std::string::npos) return name + " = " + shown_utf8(text);
    return name + "  (" + shown_utf8(text) + ")";
}

// id names the list on the report page; by default it is made of the title.
void print_changes(const char* title, const std::vector<Change>& list, const char* id = nullptr) {
    printf("%s (%zu):\n", title, list.size());
    std::vector<PageEntry> entries;
    for (const Change& change : list) {
        if (change.before == change.after) {
            entries.push_back({'=', shown(change.entry, change.after)});
        } else if (change.before.empty()) {
            entries.push_back({'+', shown(change.entry, change.after)});
        } else if (change.after.empty()) {
            entries.push_back({'-', shown(change.entry, change.before)});
        } else {
            entries.push_back({'~', shown(change.entry, change.after) + ", was " + shown_utf8(change.before)});
        }
        printf("  %c %s\n", entries.back().mark, entries.back().text.c_str());
    }
    if (page) page->changes(id ? id : page_id(title), title, entries);
}

// Wine's console host writes its defaults below HKCU\Console the first
// time a batch opens a console window; Windows has them from the start.
std::vector<Change> without_console_defaults(std::vector<Change> list) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const Change& change) {
                                  const std::string& entry = change.entry;
                                  return entry == "HKCU\\Console" || entry.compare(0, 13, "HKCU\\Console\\") == 0 ||
                                         entry.compare(0, 15, "HKCU\\Console > ") == 0;
                              }),
               list.end());
    return list;
}

// The machine of a Windows program: "i386", "x86-64", or "" for none.
std::string machine_of(const Bytes& program) {
    if (program.size() < 0x40 || program[0] != 'M' || program[1] != 'Z') return "";
    size_t pe = load_le32(&program[0x3C]);
    if (pe + 6 > program.size() || memcmp(&program[pe], "PE\0\0", 4) != 0) return "";
    unsigned machine = program[pe + 4] | program[pe + 5] << 8;
    return machine == 0x14C ? "i386" : machine == 0x8664 ? "x86-64" : "other";
}

bool starts_with_no_case(const std::string& text, const std::string& start) {
    if (text.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); ++i) {
        if (tolower(static_cast<unsigned char>(text[i])) != tolower(static_cast<unsigned char>(start[i])))
            return false;
    }
    return true;
}

// A font's registration: a value of the system's Fonts key (Windows NT's,
// and the one that Windows 95 kept), its label naming the font file.
bool is_font_registration(const std::string& entry) {
    return starts_with_no_case(entry, "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts > ") ||
           starts_with_no_case(entry, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Fonts > ");
}

// The uninstall command and location that an installation registered, from
// what the prefix gained since before any installation; the product's key is
// one that the last installation wrote to, when it wrote to any (an upgrade
// may leave the command as it was).
// command: the registered command named value_name (QuietUninstallString for
// an automatic uninstallation, UninstallString for one that asks).
void find_uninstaller(const std::vector<Change>& since_bare, const std::vector<Change>& written,
                      const char* value_name, std::string& command, std::string& location) {
    auto key_of = [](const std::string& entry) {
        return entry.compare(0, strlen(uninstall_keys), uninstall_keys) != 0 ? "" : entry.substr(0, entry.find(" > "));
    };
    std::set<std::string> products;
    for (const Change& change : written)
        if (!key_of(change.entry).empty()) products.insert(key_of(change.entry));
    for (const Change& change : since_bare) {
        std::string key = key_of(change.entry);
        if (key.empty() || (!products.empty() && !products.count(key))) continue;
        size_t value = change.entry.find(" > ");
        std::string name = value == std::string::npos ? "" : change.entry.substr(value + 3);
        if (name == value_name && command.empty()) command = registry_string(change.after);
        if (name == "InstallLocation" && location.empty()) location = registry_string(change.after);
    }
}

void print_upgrade(const Upgrade& upgrade) {
    print_changes("The upgrade replaced", upgrade.replaced, "upgrade-replaced");
    print_changes("The upgrade added", upgrade.added, "upgrade-added");
    print_changes("The upgrade removed", upgrade.removed, "upgrade-removed");
    print_changes("The upgrade left the old installation's files as they were (untouched, or written again the same)",
                  upgrade.left, "upgrade-left");
    print_changes("The upgrade changed in the registry", upgrade.registry, "upgrade-registry");
    print_changes("Shared-file counts before and after the upgrade", upgrade.counts, "upgrade-counts");
}

// True when the installer's image is the installer program that this tool
// carries (i686), as a build on the default stub leaves it: the stub, then
// the zeros that make the length a multiple of 8.
bool is_shipped_stub(const Installer& installer) {
    size_t image = static_cast<size_t>(installer.archive_offset);
    if (sea_embedded_stub_size < 2 || image < sea_embedded_stub_size) return false;
    Bytes shipped(sea_embedded_stub, sea_embedded_stub + sea_embedded_stub_size);
    shipped.resize(image, 0);
    return image_checksum(shipped.data(), static_cast<i32>(image)) == installer.header.stub_checksum &&
           machine_of(installer.executable) == "i386";
}

// The archive of an installer built on the shipped stub, sealed again behind
// the x86-64 build of that stub: the header re-encoded with the new stub's
// checksum and date, the stored payload as it is, all in the executable. A
// signature is not carried over; it would not be valid.
Bytes resealed_for_x86_64(const Installer& installer) {
    Bytes stub(sea_embedded_stub64, sea_embedded_stub64 + sea_embedded_stub64_size);
    GatheredPayload gathered = gather_stored_payload(installer);
    ArchiveHeader header = installer.header;
    header.stub_date = local_date(sea_embedded_stub64_time);
    return pack_stored_payload(stub, header, std::move(gathered.stored)).executable;
}

class Trial {
public:
    explicit Trial(const TryOptions& options) : options_(options) {}
    ~Trial() {
        if (!prefix_.empty() && options_.keep.empty()) {
            std::string ignored;
            run_program(sandboxed({"remove", prefix_}), "", &ignored);
        }
        if (!work_.empty()) {
            std::error_code error;
            fs::remove_all(work_, error);
        }
    }

    int run() {
        check_tools();
        prepare();
        if (resealed_)
            say("Note: tried with the x86-64 build of the same installer program; what you ship is the 32-bit "
                "one. A 64-bit program sees C:\\Program Files and the native registry view where the shipped "
                "32-bit one gets C:\\Program Files (x86) and the WOW6432Node view.\n");
        if (resealed_ && signed_) say("The installer's signature is not carried over to the x86-64 build.\n");
        say("Tried as %s installer in a %s-bit Wine prefix.\n",
            ran_as_ == "x86-64" ? "an x86-64 (64-bit)" : "an x86 (32-bit)", arch_ == "win64" ? "64" : "32");
        Snapshot first = take_snapshot(prefix_);
        run_robot(picture_settings() + "run " + robot_text("C:\\windows\\system32\\cmd.exe /c exit 0") + "\n",
                  "a bare program");
        Snapshot bare = take_snapshot(prefix_);
        for (const Change& change : changes_between(first, bare, {})) noise_.insert(change.entry);

        // An upgrade starts from the old installation, made automatically.
        bool upgrade = !options_.over.empty();
        Snapshot before = bare;
        std::vector<Change> old_added;
        if (upgrade) {
            say("Installing %s in a fresh Wine prefix (automatic mode)\n", shown_utf8(options_.over).c_str());
            bool installed = install(old_setup_, true, "The old installer", "the old installation", "old installer");
            before = take_snapshot(prefix_);
            old_added = without_console_defaults(changes_between(bare, before, noise_));
            print_changes("The old installation added", old_added, "old-added");
            if (!installed) {
                say("The old installation did not end as the script expects; the new one is not installed.\n");
                return 1;
            }
            std::string downgrade = downgrade_warning(before, old_shipped_, new_shipped_);
            if (!downgrade.empty()) warn(downgrade);
        }

        bool automatic = options_.answers.empty() && options_.answer_mode.empty();
        std::string how = automatic ? "automatic mode"
                          : !options_.answer_mode.empty()
                              ? (options_.declined.empty()
                                     ? std::string("answering every window with the button that goes on")
                                     : "declining " + std::string(find_answer_step(options_.declined)->meaning) +
                                           " once, answering the rest with the button that goes on")
                              : "answering from " + shown_utf8(options_.answers);
        say("Installing %s %s (%s)\n", shown_utf8(options_.setup).c_str(),
            upgrade ? "over it" : "in a fresh Wine prefix", how.c_str());
        bool installed = install(setup_, automatic, upgrade ? "The new installer" : "The installer", "the installation",
                                 upgrade ? "new installer" : "installer");
        Snapshot after_installation = take_snapshot(prefix_);
        std::vector<Change> added = without_console_defaults(changes_between(before, after_installation, noise_));
        std::vector<Change> since_bare =
            upgrade ? without_console_defaults(changes_between(bare, after_installation, noise_)) : added;
        Upgrade upgraded;
        if (upgrade) {
            upgraded = sort_upgrade(added, old_added, before, after_installation);
            print_upgrade(upgraded);
            warn_of_dropped(dropped_by_upgrade(old_added, after_installation, old_shipped_, new_shipped_));
        } else {
            print_changes("The installation added", added, "added");
        }
        std::vector<Change> fonts;
        for (const Change& change : since_bare)
            if (is_font_registration(change.entry) && !change.after.empty()) fonts.push_back(change);
        if (!fonts.empty()) print_changes("Fonts registered", fonts, "fonts");
        if (!installed) {
            say("The installation did not end as the script expects; nothing is uninstalled.\n");
            return 1;
        }

        std::string command, location;
        bool asking = !options_.answer_mode.empty();
        find_uninstaller(since_bare, added, asking ? "UninstallString" : "QuietUninstallString", command, location);
        std::string program, line;
        split_uninstall_command(command, program, line);
        if (!options_.keep_installed.empty()) keep_installed();
        bool launch_failure = false;
        std::vector<std::string> shortcuts = shortcuts_made(since_bare);
        if (!shortcuts.empty()) launch_failure = show_shortcuts(shortcuts, program, after_installation);
        if (!split_uninstall_command(command, program, line)) {
            if (!(flags_ & header_flag::uninstall_support)) {
                say("The installation registered no uninstaller (the manifest's flags lack uninstall_support), "
                    "so all it added stays.\n");
            } else {
                say("The installation registered no uninstaller: it did not complete (it was cancelled, or it "
                    "failed%s), so all it added stays.\n",
                    automatic ? "" : "; see what the installer showed");
            }
            return 1;
        }
        say("Uninstalling with: %s\n", shown_utf8(command).c_str());
        // The robot starts it as the installer would, in Windows-1252.
        std::string ansi_line, ansi_program;
        if (!to_ansi(line, ansi_line) || !to_ansi(program, ansi_program)) {
            say("The uninstall command has characters that Windows-1252 lacks; it cannot be started.\n");
            return 1;
        }
        bool uninstalled = show_transcript(
            "The uninstaller",
            run_robot("run " + robot_text(ansi_line) + " " + robot_text(ansi_program) + "\n" +
                          (asking ? answer_step() : ""),
                      "the uninstallation", true));
        show_pictures("uninstaller");
        Snapshot after_uninstallation = take_snapshot(prefix_);
        Aftermath after = sort_aftermath(
            without_console_defaults(changes_between(bare, after_uninstallation, noise_)), location);
        bool dropped = upgrade && keep_shared_files_dropped(after, upgraded) > 0;
        // What the started programs wrote is theirs, not the installation's.
        std::vector<Change> programs_left;
        for (std::vector<Change>* list : {&after.left, &after.lost}) {
            auto theirs = [&](const Change& change) { return launched_.count(change.entry) > 0; };
            for (const Change& change : *list)
                if (theirs(change)) programs_left.push_back(change);
            list->erase(std::remove_if(list->begin(), list->end(), theirs), list->end());
        }
        if (!programs_left.empty())
            print_changes("Left by the started programs (not counted against the uninstallation)", programs_left,
                          "programs-left");
        const std::vector<Change>&left = after.left, &kept = after.kept, &lost = after.lost;
        if (!kept.empty())
            print_changes(dropped ? "Kept on purpose (folders above the installation folder, the system's key of "
                                    "shared-file counts, shared files that the upgrade no longer counts, with their "
                                    "folders)"
                                  : "Kept on purpose (folders above the installation folder, the system's key of "
                                    "shared-file counts)",
                          kept, "kept");
        // Every count that the products took must be given back by the end.
        std::vector<Change> counts;
        if (upgrade) counts = shared_counts(changes_between(bare, after_uninstallation, noise_));
        if (upgrade && counts.empty()) say("The shared-file counts are as they were before the old installation.\n");
        if (!counts.empty())
            print_changes("Shared-file counts that differ from before the old installation", counts, "counts");
        if (left.empty() && lost.empty() && counts.empty() && uninstalled) {
            say("The uninstallation left nothing behind.\n");
            if (launch_failure) say("A shortcut's program could not start (see above).\n");
            return launch_failure ? 1 : 0;
        }
        if (!left.empty() || lost.empty()) print_changes("The uninstallation left behind", left, "left");
        if (!lost.empty())
            print_changes("What was there before the installation and is gone or changed after the uninstallation",
                          lost, "lost");
        if (!options_.keep.empty()) say("The prefix is kept in %s\n", prefix_.c_str());
        return 1;
    }

private:
    void warn_of_dropped(const std::vector<Change>& dropped) {
        if (dropped.empty()) return;
        warn(std::to_string(dropped.size()) + " of the old installation's files, shortcuts and registry entries " +
             "stay after the upgrade, though the new version no longer ships them: copying over replaces only " +
             "what it ships. With must_uninstall_first in the new manifest's flags, the new installer uninstalls " +
             "the old installation first");
        print_changes("Left by the upgrade, no longer shipped", dropped, "upgrade-dropped");
    }

    // Runs an installer of the prefix, automatically or answering from the
    // script, and shows what it showed and its pictures; false when it did
    // not end as the script expects.
    bool install(const std::string& setup, bool automatic, const char* who, const char* what, const char* pictured) {
        std::string script = "pass Installing...\n";
        if (automatic) {
            script += "run " + robot_program(setup, " /a") + "\n";
        } else if (!options_.answer_mode.empty()) {
            script += "run " + robot_program(setup, "") + "\n" + answer_step();
        } else {
            script += "run " + robot_program(setup, "") + "\n" + answers_;
        }
        bool installed = show_transcript(who, run_robot(script, what, true));
        show_pictures(pictured);
        return installed;
    }

    // The robot's step that answers every window, declining the chosen
    // step's once.
    std::string answer_step() const {
        const AnswerStep* declined = find_answer_step(options_.declined);
        return declined ? "answer decline " + robot_text(declined->title) + "\n" : "answer\n";
    }

    // A copy of the prefix as the installation left it, for a look or a
    // test of the product by hand.
    void keep_installed() {
        std::string output;
        fs::create_directories(options_.keep_installed);
        if (run_program({"cp", "-a", "--", prefix_ + "/.", options_.keep_installed}, "", &output) != 0)
            throw TryError("the prefix cannot be copied to " + options_.keep_installed + ": " + output);
        say("The prefix as the installation left it is kept in %s\n", options_.keep_installed.c_str());
    }

    // The shortcuts that the installation made, as Windows paths.
    static std::vector<std::string> shortcuts_made(const std::vector<Change>& since_bare) {
        std::vector<std::string> links;
        for (const Change& change : since_bare) {
            const std::string& entry = change.entry;
            if (change.after.empty() || change.after == "folder" || entry.compare(0, 3, "C:\\") != 0 ||
                entry.size() < 4 || !starts_with_no_case(entry.substr(entry.size() - 4), ".lnk"))
                continue;
            links.push_back(entry);
        }
        return links;
    }

    // Where each shortcut points, and with --launch what its program did;
    // true when a program could not start. What the programs wrote is left
    // out of the uninstallation's account.
    bool show_shortcuts(const std::vector<std::string>& links, const std::string& uninstaller,
                        const Snapshot& after_installation) {
        auto quoted_path = [](const std::string& path) {
            std::string wide, text = robot_text(path);
            return to_robot_wide(text, wide) ? wide : text;
        };
        std::string script;
        for (const std::string& link : links) script += "link " + quoted_path(link) + "\n";
        std::vector<ShortcutRun> runs = read_shortcut_runs(run_robot(script, "reading the shortcuts"));
        printf("Shortcuts (%zu):\n", runs.size());
        std::vector<PageEntry> entries;
        std::string launches;
        for (const ShortcutRun& run : runs) {
            std::string text = shown_utf8(run.link) + " -> ";
            text += run.unreadable ? "(cannot be read)" : shown_utf8(run.target);
            if (!run.arguments.empty()) text += " " + shown_utf8(run.arguments);
            if (!run.folder.empty()) text += "  (in " + shown_utf8(run.folder) + ")";
            entries.push_back({'=', text});
            printf("  %s\n", text.c_str());
            bool uninstalls = !uninstaller.empty() && run.target.size() == uninstaller.size() &&
                              starts_with_no_case(run.target, uninstaller);
            if (options_.launch && !run.unreadable && !uninstalls) launches += "launch " + quoted_path(run.link) + "\n";
        }
        if (page) page->changes("shortcuts", "Shortcuts", entries);
        if (!options_.launch || launches.empty()) return false;

        say("Starting the shortcuts' programs (--launch)\n");
        // The loader's messages name a DLL that a program lacks.
        std::string transcript = run_robot(launches, "the shortcuts' programs", true, "-all,err+module");
        show_pictures("started program");
        bool failure = false;
        std::vector<std::string> lines;
        for (const ShortcutRun& run : read_shortcut_runs(transcript)) {
            lines.push_back(shown_utf8(run.link) + ": " + launch_outcome(run));
            for (const std::string& message : run.loader)
                if (launch_failed(run)) lines.push_back("  " + shown_utf8(message));
            failure = failure || launch_failed(run);
        }
        printf("The shortcuts' programs:\n");
        for (const std::string& line : lines) printf("  %s\n", line.c_str());
        if (page) page->transcript("launched", "The shortcuts' programs", lines, !failure);
        Snapshot after_launch = take_snapshot(prefix_);
        std::vector<Change> wrote = without_console_defaults(changes_between(after_installation, after_launch, noise_));
        for (const Change& change : wrote) launched_.insert(change.entry);
        if (!wrote.empty()) print_changes("What the started programs wrote", wrote, "programs-wrote");
        return failure;
    }

    void check_tools() {
        std::vector<std::string> missing;
        for (const char* tool : {"bash", "wine"}) {
            if (!program_on_path(tool)) missing.push_back(tool);
        }
        const char* display = getenv("DISPLAY");
        if ((!display || !*display) && !program_on_path("xvfb-run")) missing.push_back("xvfb-run");
        if (!missing.empty()) {
            std::string list;
            for (const std::string& tool : missing) list += (list.empty() ? "" : ", ") + tool;
            throw TryError("try runs on Linux and needs wine and xvfb-run on PATH (on Debian: apt-get install wine "
                           "wine64 xvfb); "
                           "missing: " + list);
        }
        if (!options_.pictures.empty()) {
            std::string refusal = prepare_pictures_folder(options_.pictures);
            if (!refusal.empty()) throw TryError(refusal);
        }
    }

    // Refuses what is no installer, in the reader's words, before anything
    // is tried.
    static Installer opened(const std::string& path) {
        try {
            return open_installer(path);
        } catch (const std::exception& problem) {
            throw TryError(shown_utf8(path) + ": " + problem.what());
        }
    }

    // The bytes to try in place of the installer: on a machine that runs no
    // 32-bit code, the x86-64 build of the same installer program, with the
    // same archive (the report says so first); empty when the installer runs
    // as it is.
    Bytes tried_bytes(const Installer& installer, const std::string& path, bool runs_32_bit) {
        std::string machine = machine_of(installer.executable);
        if (runs_32_bit || machine != "i386") return Bytes();
        const char* cannot = " is a 32-bit program, and this machine runs no 32-bit code under Wine";
        if (!is_shipped_stub(installer))
            throw TryError(path + cannot +
                           "; it is built on another installer program than the one this sea carries, so there "
                           "is no x86-64 build of it to try instead");
        if (sea_embedded_stub64_size < 2)
            throw TryError(path + cannot + ", and this sea carries no x86-64 build of its installer program");
        resealed_ = true;
        signed_ = signed_ || static_cast<size_t>(installer.archive_end) < installer.executable.size();
        return resealed_for_x86_64(installer);
    }

    // A 64-bit installer runs in a 64-bit prefix on every machine (one that
    // runs 32-bit code too keeps 32-bit prefixes otherwise). An upgrade across
    // architectures needs both to run as they are, which a machine without
    // 32-bit code cannot do: the old one would be the x86-64 build, and the
    // try would show an upgrade within one registry view.
    std::string prefix_architecture(const std::string& machine_arch, const Installer& installer,
                                    const Installer* old) const {
        std::string machine = machine_of(installer.executable);
        std::string old_machine = old ? machine_of(old->executable) : machine;
        if (old && old_machine != machine && machine_arch == "win64")
            throw TryError("--over: " + options_.over + " is an " + (old_machine == "i386" ? "x86" : old_machine) +
                           " installer and " + options_.setup + " an " + (machine == "i386" ? "x86" : machine) +
                           " one, and this machine runs no 32-bit code under Wine, so the upgrade across the two "
                           "architectures cannot be tried here; try it where 32-bit code runs");
        return machine == "x86-64" || old_machine == "x86-64" ? "win64" : machine_arch;
    }

    // Puts the installer (with its disks) or the bytes tried in its place
    // into folder of the prefix; returns its path there.
    std::string stage(const std::string& path, const Bytes& tried, const std::string& folder,
                      const std::string& windows_folder) {
        fs::create_directories(folder);
        std::string name = fs::path(path).filename().string();
        if (!tried.empty()) {
            write_file_bytes(folder + "/" + name, tried.data(), tried.size(), false);
        } else {
            fs::copy_file(path, folder + "/" + name, fs::copy_options::overwrite_existing);
            for (int disk = 2;; ++disk) {
                std::string disk_name = disk_file_name(disk);
                std::string source = folder_of(path) + disk_name;
                if (!fs::exists(source)) break;
                fs::copy_file(source, folder + "/" + disk_name, fs::copy_options::overwrite_existing);
            }
        }
        return windows_folder + "\\" + name;
    }

    void prepare() {
        const Installer installer = opened(options_.setup);
        std::unique_ptr<Installer> old;
        if (!options_.over.empty()) {
            old.reset(new Installer(opened(options_.over)));
            old_shipped_ = shipped_by(*old);
            new_shipped_ = shipped_by(installer);
        }
        flags_ = installer.header.flags;
        // The answers are the user's text, in UTF-8; the installer's boxes
        // speak Windows-1252, and so does the robot that reads them.
        if (!options_.answers.empty()) {
            std::string text = read_file_text(options_.answers);
            std::vector<std::string> problems = check_answer_script(text, shown_utf8(options_.answers));
            if (!problems.empty()) {
                std::string all;
                for (const std::string& problem : problems) all += (all.empty() ? "" : "\n") + problem;
                throw TryError(all);
            }
            if (!to_ansi(text, answers_))
                throw TryError(options_.answers + ": " + ansi_problem(text));
            // The robot counts the script's lines from the file's first.
            std::string name;
            if (!to_ansi(fs::path(options_.answers).filename().string(), name)) name.clear();
            answers_ = "#line 1 " + robot_text(name) + "\n" + answers_;
        }
        if (!options_.keep_installed.empty()) {
            std::error_code error;
            if (fs::exists(options_.keep_installed, error) && !fs::is_empty(options_.keep_installed, error))
                throw TryError("--keep-installed " + options_.keep_installed + ": is not empty; give a new or empty folder");
        }

        work_ = (fs::temp_directory_path() / ("sea-try-" + std::to_string(process_number()))).string();
        fs::remove_all(work_);
        fs::create_directories(work_);
        sandbox_ = work_ + "/wine-sandbox";
        write_file_bytes(sandbox_, sea_embedded_sandbox, sea_embedded_sandbox_size, true);
        write_file_bytes(work_ + "/wine-arch", sea_embedded_wine_arch, sea_embedded_wine_arch_size, true);
        std::string machine_arch;
        run_program({"bash", work_ + "/wine-arch"}, "", &machine_arch);
        machine_arch = machine_arch.substr(0, machine_arch.find('\n'));
        bool runs_32_bit = machine_arch == "win32";
        std::string arch = prefix_architecture(machine_arch, installer, old.get());
        arch_ = arch;
        Bytes tried = tried_bytes(installer, options_.setup, runs_32_bit);
        Bytes old_tried = old ? tried_bytes(*old, options_.over, runs_32_bit) : Bytes();
        ran_as_ = machine_of(tried.empty() ? installer.executable : tried) == "x86-64" ? "x86-64" : "x86";

        std::string robot;
        if (!options_.robot.empty()) {
            robot = read_file_text(options_.robot);
            if (robot.empty()) throw TryError("cannot read the robot " + options_.robot);
        } else if (arch == "win64") {
            if (sea_embedded_robot64_size < 2) throw TryError("this sea carries no x86-64 robot: give one with --robot");
            robot.assign(reinterpret_cast<const char*>(sea_embedded_robot64), sea_embedded_robot64_size);
        } else {
            if (sea_embedded_robot_size < 2) throw TryError("this sea carries no robot: give one with --robot");
            robot.assign(reinterpret_cast<const char*>(sea_embedded_robot), sea_embedded_robot_size);
        }
        if (!runs_32_bit && machine_of(Bytes(robot.begin(), robot.end())) == "i386")
            throw TryError("the robot " + options_.robot + " is a 32-bit program, and this machine runs no 32-bit "
                           "code under Wine: give one built for x86-64, or none for the one this sea carries");

        std::string template_dir = options_.template_dir;
        if (template_dir.empty()) {
            const char* cache = getenv("XDG_CACHE_HOME");
            const char* home = getenv("HOME");
            std::string base = cache && *cache ? cache : std::string(home ? home : ".") + "/.cache";
            template_dir = base + "/sea/wine-" + arch;
        }
        prefix_ = options_.keep.empty() ? work_ + "/prefix" : options_.keep;
        choose_sandbox(template_dir);
        bool made = fs::exists(template_dir + "/.sea-template");
        fprintf(stderr, "sea: preparing the Wine sandbox in %s%s\n", template_dir.c_str(),
                made ? "" : " (the first time takes a minute)");
        std::string output;
        if (run_program(contained(sandboxed({"template", template_dir})), "", &output) != 0)
            throw TryError("the Wine sandbox could not be made in " + template_dir);
        if (run_program(sandboxed({"clone", template_dir, prefix_}), "", &output) != 0)
            throw TryError("the Wine sandbox could not be copied to " + prefix_);

        std::string folder = prefix_ + "/drive_c/sea-try";
        setup_ = stage(options_.setup, tried, folder, "C:\\sea-try");
        // The old one has a folder of its own: both may be setup.exe, with
        // disks of the same names.
        if (old) old_setup_ = stage(options_.over, old_tried, folder + "/old", "C:\\sea-try\\old");
        write_file_bytes(folder + "/robot.exe", robot.data(), robot.size(), false);
        if (!options_.pictures.empty()) {
            fs::create_directories(folder + "/pictures");
            pictures_.reset(new PictureTaker(options_.pictures, folder + "/pictures", work_));
        }
    }

    // The prefix settings of the pictures, made by the bare run so that the
    // comparisons leave them out: Wine draws the captions itself (there may
    // be no window manager to draw them, and then the X window is the whole
    // window), and Liberation Serif, its metric twin, stands in for Times New
    // Roman, which Wine lacks.
    std::string picture_settings() const {
        if (options_.pictures.empty()) return "";
        std::string script;
        for (const char* command : {"reg add \"HKCU\\Software\\Wine\\X11 Driver\" /v Decorated /d N /f",
                                    "reg add \"HKCU\\Software\\Wine\\Fonts\\Replacements\" /v \"Times New Roman\" "
                                    "/d \"Liberation Serif\" /f"})
            script += "run " + robot_text(std::string("C:\\windows\\system32\\") + command) + "\n";
        return script;
    }

    // Wine is no sandbox: a Windows program reaches every host file through
    // \\?\unix\ paths, and the network. So Wine runs inside bubblewrap's
    // namespaces: the host's files read-only, the home folders and /tmp
    // hidden behind empty ones, and writable only the work folder (the
    // prefix's and the scripts'), the template and a kept prefix; no
    // network; the X server's socket and its key bound in. Where the
    // namespaces cannot be made, Wine runs as it is, and says so.
    void choose_sandbox(const std::string& template_dir) {
        std::string why;
        if (!program_on_path("bwrap")) {
            why = "bubblewrap is not installed (on Debian: apt-get install bubblewrap)";
        } else {
            std::string output;
            if (run_program({"bwrap", "--ro-bind", "/", "/", "--unshare-all", "--", "true"}, "", &output, true) != 0) {
                output = output.substr(0, output.find('\n'));
                why = "user namespaces are unavailable here (bwrap: " + output + ")";
            }
        }
        if (!why.empty()) {
            if (options_.sandbox_required) throw TryError("the sandbox is required, and " + why);
            fprintf(stderr, "sea: Wine runs without the sandbox: %s\n", why.c_str());
            return;
        }
        std::vector<std::string>& words = jail_;
        words = {"bwrap", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp"};
        const char* home = getenv("HOME");
        std::error_code error;
        std::set<std::string> hidden;
        for (std::string folder : {std::string("/home"), std::string("/root"), std::string(home ? home : "")}) {
            if (!folder.empty() && folder != "/" && fs::is_directory(folder, error) && hidden.insert(folder).second)
                words.insert(words.end(), {"--tmpfs", folder});
        }
        // The X server's key, which Xlib looks for in the home folder when
        // XAUTHORITY does not name it; the sandbox script moves HOME.
        const char* given = getenv("XAUTHORITY");
        std::string authority = given && *given ? given : home && *home ? std::string(home) + "/.Xauthority" : "";
        if (!authority.empty() && fs::exists(authority, error))
            words.insert(words.end(), {"--ro-bind", authority, authority, "--setenv", "XAUTHORITY", authority});
        if (fs::is_directory("/tmp/.X11-unix")) words.insert(words.end(), {"--ro-bind", "/tmp/.X11-unix", "/tmp/.X11-unix"});
        fs::create_directories(template_dir);
        fs::create_directories(prefix_);
        for (const std::string& folder : {work_, template_dir, prefix_}) {
            std::string real = fs::canonical(folder).string();
            words.insert(words.end(), {"--bind", real, real});
        }
        words.insert(words.end(), {"--unshare-user-try", "--unshare-pid", "--unshare-net", "--unshare-uts",
                                   "--unshare-cgroup-try", "--die-with-parent", "--new-session", "--"});
    }

    // A command of the sandbox script, for the prefix's architecture.
    std::vector<std::string> sandboxed(const std::vector<std::string>& words) const {
        std::vector<std::string> all = {"env", "SEA_WINE_ARCH=" + arch_, "bash", sandbox_};
        all.insert(all.end(), words.begin(), words.end());
        return all;
    }

    // A command in the sandbox, when there is one.
    std::vector<std::string> contained(const std::vector<std::string>& words) const {
        std::vector<std::string> all = jail_;
        all.insert(all.end(), words.begin(), words.end());
        return all;
    }

    // Runs the robot with a script in the prefix and waits until every
    // process of the prefix has ended (the uninstaller's self-removal batch
    // among them), in one sandbox, whose end is the end of all it ran.
    // Returns the transcript.
    // wine_debug: Wine's debugging channels for the run (WINEDEBUG); none by
    // default.
    std::string run_robot(const std::string& script, const char* what, bool pictured = false,
                          const char* wine_debug = nullptr) {
        std::string transcript;
        fflush(stdout);
        // What the programs write to either stream belongs to the run (a
        // batch's command that failed says why only there); the server's
        // and the end's messages do not. A robot that failed (255) may leave
        // Wine's desktop process waiting for windows that never come, and a
        // product may leave a program going: the prefix is ended then, and
        // after the time-out.
        const char run_and_wait[] =
            "bash \"$0\" run \"$1\" C:\\\\sea-try\\\\robot.exe --timeout \"$2\" \"${@:3}\" 2>&1; status=$?\n"
            "[ $status -eq 255 ] && bash \"$0\" kill \"$1\" 2>/dev/null\n"
            "(sleep \"$2\"; bash \"$0\" kill \"$1\") >/dev/null 2>&1 &\n"
            "ender=$!\n"
            "bash \"$0\" wait \"$1\" 2>/dev/null\n"
            "kill $ender 2>/dev/null || echo \"error the prefix's programs still ran $2 seconds after the robot's end, "
            "and were ended\"\n"
            "exit $status";
        std::vector<std::string> words = {"bash", "-c", run_and_wait, sandbox_, prefix_, std::to_string(options_.timeout)};
        if (wine_debug) words.insert(words.begin(), std::string("SEA_WINEDEBUG=") + wine_debug);
        words.insert(words.begin(), {"env", "SEA_WINE_ARCH=" + arch_});
        pictured = pictured && pictures_;
        if (pictured) {
            words.insert(words.end(), {"--pictures", "C:\\sea-try\\pictures"});
            pictures_->start();
        }
        int status = run_program(contained(words), script, &transcript);
        if (pictured) pictures_->stop();
        if (status < 0) throw TryError(std::string("Wine could not be started for ") + what);
        return transcript;
    }

    // Shows what the robot saw when it is more than the program's end;
    // false when the robot met what the script does not expect. The robot
    // writes the boxes' texts as the installer has them, in Windows-1252.
    // The page has the transcript even when the text leaves it out.
    static bool show_transcript(const char* who, const std::string& transcript) {
        bool plain = transcript.compare(0, 5, "exit ") == 0 && transcript.find('\n') + 1 == transcript.size();
        if (!plain) printf("%s showed:\n", who);
        std::vector<std::string> shown_lines;
        std::istringstream lines(transcript);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            shown_lines.push_back(shown_text(line));
            if (!plain) printf("  | %s\n", shown_lines.back().c_str());
        }
        bool ended = transcript.find("error ") == std::string::npos && transcript.find("exit ") != std::string::npos;
        if (page) page->transcript(page_id(who), who, shown_lines, ended);
        return ended;
    }

    void show_pictures(const char* who) {
        if (!pictures_) return;
        std::vector<Picture> listed = pictures_->print(who);
        if (page) page->pictures(who, listed);
    }

    TryOptions options_;
    std::string work_, sandbox_, prefix_;
    std::string arch_ = "win32";  // the prefix's kind, as the sandbox script names it
    std::string ran_as_;          // the architecture of the installer program that ran
    std::string answers_;
    std::string setup_, old_setup_;  // the installers' paths in the prefix
    Shipped old_shipped_, new_shipped_;
    u32 flags_ = 0;
    bool resealed_ = false, signed_ = false;
    std::vector<std::string> jail_;  // the sandbox's command before Wine's; empty: none
    std::set<std::string> noise_;
    std::set<std::string> launched_;  // what the shortcuts' programs wrote
    std::unique_ptr<PictureTaker> pictures_;
};

// The installer's header for the page, as `sea info` shows it.
std::string info_for_page(const std::string& setup) {
    try {
        return installer_info(open_installer(setup));
    } catch (const std::exception& error) {
        return std::string("cannot be read: ") + error.what() + "\n";
    }
}

// The page of a try that ended with status, written whatever the status;
// the status is 1 when the page cannot be written.
int write_page(TryPage& made, const TryOptions& options, int status) {
    page = nullptr;
    made.info(info_for_page(options.setup));
    std::string problem;
    if (!write_report_page(options.report, made.html(status), problem)) {
        fprintf(stderr, "sea: %s\n", shown_utf8(problem).c_str());
        return 1;
    }
    printf("The report page is %s\n", shown_utf8(options.report).c_str());
    return status;
}

}  // namespace

int try_installer(const TryOptions& options) {
    if (!options.report.empty()) {
        std::string refusal = report_path_problem(options.report);
        if (!refusal.empty()) {
            fprintf(stderr, "sea: %s\n", shown_utf8(refusal).c_str());
            return 1;
        }
    }
    TryPage made(options.setup, options.pictures, !options.over.empty());
    try {
        // Every program of the try shares one display, the sandbox's own X
        // server where the tool has none: a batch that outlives the program
        // that started it (the uninstaller's self-removal) must not lose its
        // display halfway.
        const char* display = getenv("DISPLAY");
        if ((!display || !*display) && program_on_path("xvfb-run") && !own_program().empty()) {
            std::vector<std::string> words = {"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", own_program(), "try",
                                              options.setup};
            if (!options.answers.empty()) words.push_back(options.answers);
            for (const auto& option : {std::make_pair("--robot", options.robot),
                                       std::make_pair("--template", options.template_dir),
                                       std::make_pair("--keep", options.keep),
                                       std::make_pair("--pictures", options.pictures),
                                       std::make_pair("--report", options.report),
                                       std::make_pair("--over", options.over),
                                       std::make_pair("--keep-installed", options.keep_installed)}) {
                if (!option.second.empty()) words.insert(words.end(), {option.first, option.second});
            }
            words.insert(words.end(), {"--timeout", std::to_string(options.timeout)});
            if (options.sandbox_required) words.push_back("--sandbox=required");
            if (options.answer_mode == "accept") words.push_back("--answers=accept");
            if (!options.declined.empty()) words.push_back("--answers=decline-at=" + options.declined);
            if (options.launch) words.push_back("--launch");
            return run_program(words, "", nullptr);
        }
        if (!options.report.empty()) page = &made;
        int status;
        {
            Trial trial(options);
            status = trial.run();
        }
        return page ? write_page(made, options, status) : status;
    } catch (const TryError& error) {
        fprintf(stderr, "sea: %s\n", error.what());
        made.failure(error.what());
        return page ? write_page(made, options, 1) : 1;
    } catch (const std::exception& error) {
        // Refused by the reader (not an installer, say): the page says why,
        // and the message is main's.
        if (page) {
            made.failure(options.setup + ": " + error.what());
            write_page(made, options, 1);
        }
        throw;
    }
}
