// `sea try`: an installer installed and then uninstalled in a fresh,
// sandboxed Wine prefix, with a report of what the installation added and
// what the uninstallation left behind. It is how a packager sees a product
// the way a user's machine will, before shipping it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// What a prefix holds: every file and folder of drive C and every registry
// key and value of the machine and of the user. Entries are named
// "C:\path" (files and folders), "HKLM\Software\Key" (keys) and
// "HKLM\Software\Key > name" (values), all in UTF-8; the text says what
// the entry is: "folder", "N bytes, DATE", "key", or the value's data as
// Wine keeps it, a text value's ("..." or str(N):"...") in UTF-8 without
// escapes.
typedef std::map<std::string, std::string> Snapshot;

Snapshot take_snapshot(const std::string& prefix);
// The keys and values of one of Wine's registry files, below root.
void read_registry_text(const std::string& text, const std::string& root, Snapshot& into);

// A name or text as Wine's registry files write it, in UTF-8.
std::string wine_text(const std::string& text);

// The text of a REG_SZ value as a snapshot holds it; empty for other data.
std::string registry_string(const std::string& data);

// The whole of a file; empty when it cannot be read.
std::string read_file_text(const std::string& path);

// An entry that differs: before is empty for one added, after for one
// removed.
struct Change {
    std::string entry;
    std::string before;
    std::string after;
};
// What differs from before to after, leaving out the entries in ignored.
std::vector<Change> changes_between(const Snapshot& before, const Snapshot& after,
                                    const std::set<std::string>& ignored);

// True when path lies below folder (names compared as Windows does, without
// regard to case).
bool starts_with_folder(const std::string& path, const std::string& folder);

// What differs after the uninstallation from before the installation, in
// three parts: what is left that the uninstallation should have removed,
// what is kept on purpose (the folders above the installation folder,
// location, and the system's key of shared-file counts), and what was there
// before and is gone or changed (lost).
struct Aftermath {
    std::vector<Change> left, kept, lost;
};
Aftermath sort_aftermath(const std::vector<Change>& changes, const std::string& location);

// What an upgrade changed, from the prefix after the old installation to the
// prefix after the new one. Files and folders: replaced (there before and
// other after), added, removed, and left as the old installation made them
// (before == after: not touched, or written again the same). Registry keys
// and values, but the shared-file counts, which are a part of their own:
// every count there before or after, unchanged ones too (before == after).
struct Upgrade {
    std::vector<Change> replaced, added, removed, left;
    std::vector<Change> registry;
    std::vector<Change> counts;
};
// changes: from after the old installation to after the new one; old_added:
// what the old installation added to the prefix.
Upgrade sort_upgrade(const std::vector<Change>& changes, const std::vector<Change>& old_added,
                     const Snapshot& after_old, const Snapshot& after_new);

// The shared-file counts among changes: the values of the system's key of
// shared-file counts.
std::vector<Change> shared_counts(const std::vector<Change>& changes);

// A shared file whose count the upgrade gave back to none stays where it is,
// as the installer is designed to leave it, with the folders that hold it:
// they move from what the uninstallation left to what is kept on purpose.
// Returns the number moved.
size_t keep_shared_files_dropped(Aftermath& after, const Upgrade& upgrade);

// What an installer puts in place, as far as an upgrade's report needs it,
// from its header and records, all in UTF-8.
struct ShippedFile {
    unsigned kind;     // the record's kind: program, startup program, shared or font
    std::string name;  // below the kind's folder
};
struct Shipped {
    std::string product;   // the product's name, which names its uninstall key
    std::string version;   // the version text, which becomes DisplayVersion
    std::string registry;  // the product's registry key below Software
    std::vector<ShippedFile> files;
    std::string newest;  // the newest record's date ("2024-06-01 12:00:00"); empty: none dated
};
struct Installer;
Shipped shipped_by(const Installer& installer);

// What the old installation added and the upgrade left in place, though the
// new installer no longer ships it: files and shortcuts that it did not
// write again, the old product's registry keys, font registrations and
// version numbers that it did not write. Copying over replaces only what the
// new version ships; uninstalling the old installation first removes them.
// old_added: what the old installation added; after_new: the prefix after
// the new installation.
std::vector<Change> dropped_by_upgrade(const std::vector<Change>& old_added, const Snapshot& after_new,
                                       const Shipped& old_version, const Shipped& new_version);

// How the installer compares an installed DisplayVersion with its own
// version text when it finds the product installed: -1 when the installed
// one is older, 0 the same, 1 newer, and 2 when either has no number (the
// installer then speaks of "A previous copy").
int compare_installed_version(const std::string& installed, const std::string& version);

// Why installing new_version over old_version, installed in the prefix
// after_old, is a downgrade: its version compares lower than the installed
// DisplayVersion, or the versions do not tell them apart and its newest file
// is older than the old one's (an archive holds no build date). Empty when
// it is none, or when the new installer would find no previous installation.
std::string downgrade_warning(const Snapshot& after_old, const Shipped& old_version, const Shipped& new_version);

// The program and the whole command line of a registered uninstall command
// such as C:\Program Files\P\Uninstall.EXE /a /u:"P", whose program path
// holds blanks without quotes; false when it names no program.
bool split_uninstall_command(const std::string& command, std::string& program, std::string& line);

// A shortcut of the installation as the robot read it, and with --launch
// what its program did when started as the shell starts it.
struct ShortcutRun {
    enum Outcome { not_launched, showed_window, ended, no_window, cannot_start, untracked };
    std::string link, target, arguments, folder;  // UTF-8
    bool unreadable = false;
    bool launched = false;
    Outcome outcome = not_launched;
    std::string window;  // the title of its first window
    bool closed = true;  // the window closed when asked
    unsigned long code = 0;
    std::string reason;                // why it could not start
    std::vector<std::string> loader;   // the loader's messages (Wine's err:module lines)
};
// The link and launch records of a robot's transcript, in order.
std::vector<ShortcutRun> read_shortcut_runs(const std::string& transcript);
// What a launched shortcut's program did, in words; and whether that is a
// failure of the product (it could not start).
std::string launch_outcome(const ShortcutRun& run);
bool launch_failed(const ShortcutRun& run);

// The problems of a packager's answer script, each "FILE:LINE: what", found
// before Wine starts; empty when every step is well formed.
std::vector<std::string> check_answer_script(const std::string& text, const std::string& file);

// The steps that `--answers decline-at=STEP` names: the window's title that
// the robot declines once, and what that means.
struct AnswerStep {
    const char* name;
    const char* title;
    const char* meaning;
};
const std::vector<AnswerStep>& answer_steps();
const AnswerStep* find_answer_step(const std::string& name);

struct TryOptions {
    std::string setup;
    std::string answers;       // a robot script for the installation; empty: automatic mode
    std::string robot;         // the robot program; empty: the one carried by the tool
    std::string template_dir;  // the sandbox's template prefix; empty: one in the user's cache
    std::string keep;          // a folder to keep the prefix in; empty: removed at the end
    int timeout = 120;         // seconds each box or program may take
    bool sandbox_required = false;  // refuse to run Wine outside bubblewrap's namespaces
    std::string pictures;      // a folder for pictures of every window shown; empty: none are taken
    std::string report;        // an HTML page of the whole report; empty: none is written
    std::string over;          // an installer put in first, automatically, for setup to upgrade; empty: none
    // --answers: "accept" answers every window with the button that goes on;
    // a step's name declines that step's window once, then accepts; empty:
    // the script in answers, or automatic mode.
    std::string answer_mode;
    std::string declined;            // with answer_mode, the step declined; empty: none
    bool launch = false;             // start each shortcut's program after the installation
    std::string keep_installed;      // a folder for a copy of the prefix after the installation; empty: none
};

// Runs the whole try and prints its report; returns the exit status: 0 when
// the uninstallation left nothing that it should have removed, and, after an
// upgrade, the shared-file counts are those of before the old installation.
int try_installer(const TryOptions& options);
