// What `sea try` reads from a Wine prefix and compares: registry files in
// Wine's text form, the changes between two snapshots, the uninstall
// command that the installation registered, and what an upgrade warns of.
#include "builder/try.h"

#include "archive/format.h"
#include "builder_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char registry_text[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Vendor\\\\Product] 1796952409\n"
    "#time=1dd890eb1e1b554\n"
    "@=\"default text\"\n"
    "\"Install\\\\Location\"=\"C:\\\\Program Files\\\\P\"\n"
    "\"Say \\\"hi\\\"\"=dword:00000064\n"
    "\"Blob\"=hex:01,02,03,\\\n"
    "  04,05\n"
    "\"Path\"=str(2):\"%ProgramFiles%\\\\P\"\n"
    "\n"
    "[Software\\\\Soci\\xe9t\\x00e9 G\\xe9n\\xe9rale] 1796952409\n"
    "\"Caf\\xe9\"=\"Zo\\xe9 \\x20ac \\xd83d\\xde00 \\t\\033\"\n"
    "\n"
    "[Software\\\\Empty] 1796952409\n"
    "#time=1dd890eb1e1b554\n";

TEST(TrySnapshots, ReadWinesRegistryTextWithEveryKeyAbove) {
    Snapshot snapshot;
    read_registry_text(registry_text, "HKLM", snapshot);
    Snapshot expected = {
        {"HKLM", "key"},
        {"HKLM\\Software", "key"},
        {"HKLM\\Software\\Vendor", "key"},
        {"HKLM\\Software\\Vendor\\Product", "key"},
        {"HKLM\\Software\\Vendor\\Product > (default)", "\"default text\""},
        {"HKLM\\Software\\Vendor\\Product > Install\\Location", "\"C:\\Program Files\\P\""},
        {"HKLM\\Software\\Vendor\\Product > Say \"hi\"", "dword:00000064"},
        {"HKLM\\Software\\Vendor\\Product > Blob", "hex:01,02,03,04,05"},
        {"HKLM\\Software\\Vendor\\Product > Path", "str(2):\"%ProgramFiles%\\P\""},
        // One spelling of a name, whether Wine wrote \xe9 or \x00e9 (before
        // a hex digit), in UTF-8; a pair of UTF-16 halves is one character.
        {"HKLM\\Software\\Soci\xc3\xa9t\xc3\xa9 G\xc3\xa9n\xc3\xa9rale", "key"},
        {"HKLM\\Software\\Soci\xc3\xa9t\xc3\xa9 G\xc3\xa9n\xc3\xa9rale > Caf\xc3\xa9",
         "\"Zo\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \t\x1b\""},
        {"HKLM\\Software\\Empty", "key"},
    };
    EXPECT_EQ(snapshot, expected);
    EXPECT_EQ(registry_string(snapshot["HKLM\\Software\\Vendor\\Product > Install\\Location"]), "C:\\Program Files\\P");
    EXPECT_EQ(registry_string("dword:00000064"), "");
}

TEST(TrySnapshots, ChangesAreAddedRemovedOrChangedUnlessIgnored) {
    Snapshot before = {{"C:\\a", "folder"}, {"C:\\a\\gone.txt", "3 bytes"}, {"C:\\a\\same", "1 bytes"},
                       {"C:\\a\\edited", "1 bytes"}, {"HKCU\\Noisy > x", "1"}};
    Snapshot after = {{"C:\\a", "folder"}, {"C:\\a\\new.txt", "5 bytes"}, {"C:\\a\\same", "1 bytes"},
                      {"C:\\a\\edited", "2 bytes"}, {"HKCU\\Noisy > x", "2"}};
    std::vector<Change> found = changes_between(before, after, {"HKCU\\Noisy > x"});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].entry, "C:\\a\\edited");
    EXPECT_EQ(found[0].before, "1 bytes");
    EXPECT_EQ(found[0].after, "2 bytes");
    EXPECT_EQ(found[1].entry, "C:\\a\\gone.txt");
    EXPECT_EQ(found[1].after, "");
    EXPECT_EQ(found[2].entry, "C:\\a\\new.txt");
    EXPECT_EQ(found[2].before, "");
}

TEST(TrySnapshots, AfterTheUninstallationEachChangeIsLeftKeptOrLost) {
    struct Case {
        Change change;
        const char* part;
    } cases[] = {
        {{"C:\\leak.txt", "", "14 bytes, 2026-01-01 00:00:00"}, "left"},
        {{"C:\\Program Files\\P", "", "folder"}, "left"},
        {{"C:\\Program Files\\Vendor", "", "folder"}, "kept"},
        {{"C:\\program files\\vendor", "", "folder"}, "kept"},
        {{"C:\\Program Files\\Vend", "", "folder"}, "left"},
        {{"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", "", "key"}, "kept"},
        {{"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs > C:\\x.dll", "", "dword:00000001"},
         "left"},
        // Overwritten and then deleted, overwritten and left so, removed.
        {{"HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion > RegisteredOrganization", "\"\"", ""}, "lost"},
        {{"HKCU\\Environment > TEMP", "\"C:\\temp\"", "\"C:\\P\""}, "lost"},
        {{"C:\\users\\Public\\Documents", "folder", ""}, "lost"},
    };
    std::vector<Change> changes;
    for (const Case& c : cases) changes.push_back(c.change);
    Aftermath after = sort_aftermath(changes, "C:\\Program Files\\Vendor\\P");
    for (const Case& c : cases) {
        const std::vector<Change>& part = std::string(c.part) == "left" ? after.left
                                          : std::string(c.part) == "kept" ? after.kept
                                                                          : after.lost;
        bool found = false;
        for (const Change& change : part) found = found || change.entry == c.change.entry;
        EXPECT_TRUE(found) << c.change.entry << " is not " << c.part;
    }
    EXPECT_EQ(after.left.size() + after.kept.size() + after.lost.size(), changes.size());
}

// An upgrade copied over the old installation: the program replaced, a note
// added, a file of the old version kept, one the new version gone, one shared
// file no longer shipped and its count given back, another counted again.
const char shared_key[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const std::string common = "C:\\Program Files\\Common Files\\V";
std::string count_of(const std::string& file) { return std::string(shared_key) + " > " + file; }

struct UpgradeFixture {
    Snapshot bare = {{"C:\\Program Files", "folder"}, {"HKLM\\Software", "key"}};
    Snapshot after_old = {
        {"C:\\Program Files", "folder"},
        {"C:\\Program Files\\P", "folder"},
        {"C:\\Program Files\\P\\app.exe", "10 bytes, 2023-01-01 00:00:00"},
        {"C:\\Program Files\\P\\same.txt", "3 bytes, 2024-06-01 12:00:00"},
        {"C:\\Program Files\\P\\gone.txt", "4 bytes, 2023-01-01 00:00:00"},
        {common, "folder"},
        {common + "\\dropped.dll", "5 bytes, 2023-01-01 00:00:00"},
        {common + "\\both.dll", "6 bytes, 2024-06-01 12:00:00"},
        {"HKLM\\Software", "key"},
        {shared_key, "key"},
        {count_of(common + "\\dropped.dll"), "dword:00000001"},
        {count_of(common + "\\both.dll"), "dword:00000001"},
        {"HKLM\\Software\\P > Version", "\"0.9\""},
    };
    Snapshot after_new = {
        {"C:\\Program Files", "folder"},
        {"C:\\Program Files\\P", "folder"},
        {"C:\\Program Files\\P\\app.exe", "12 bytes, 2024-06-01 12:00:00"},
        {"C:\\Program Files\\P\\same.txt", "3 bytes, 2024-06-01 12:00:00"},
        {"C:\\Program Files\\P\\docs", "folder"},
        {"C:\\Program Files\\P\\docs\\notes.txt", "7 bytes, 2024-06-01 12:00:00"},
        {common, "folder"},
        {common + "\\dropped.dll", "5 bytes, 2023-01-01 00:00:00"},
        {common + "\\both.dll", "6 bytes, 2024-06-01 12:00:00"},
        {common + "\\new.dll", "8 bytes, 2024-06-01 12:00:00"},
        {"HKLM\\Software", "key"},
        {shared_key, "key"},
        {count_of(common + "\\both.dll"), "dword:00000001"},
        {count_of(common + "\\new.dll"), "dword:00000001"},
        {"HKLM\\Software\\P > Version", "\"1.0\""},
    };
    Upgrade sorted() const {
        return sort_upgrade(changes_between(after_old, after_new, {}), changes_between(bare, after_old, {}), after_old,
                            after_new);
    }
};

std::vector<std::string> entries(const std::vector<Change>& list) {
    std::vector<std::string> names;
    for (const Change& change : list) names.push_back(change.entry);
    return names;
}

TEST(TryUpgrade, FilesAreReplacedAddedRemovedOrLeftAndTheRegistryApartFromTheCounts) {
    Upgrade upgrade = UpgradeFixture().sorted();
    typedef std::vector<std::string> Names;
    EXPECT_EQ(entries(upgrade.replaced), Names({"C:\\Program Files\\P\\app.exe"}));
    EXPECT_EQ(upgrade.replaced.at(0).before, "10 bytes, 2023-01-01 00:00:00");
    EXPECT_EQ(upgrade.replaced.at(0).after, "12 bytes, 2024-06-01 12:00:00");
    EXPECT_EQ(entries(upgrade.added), Names({"C:\\Program Files\\Common Files\\V\\new.dll", "C:\\Program Files\\P\\docs",
                                             "C:\\Program Files\\P\\docs\\notes.txt"}));
    EXPECT_EQ(entries(upgrade.removed), Names({"C:\\Program Files\\P\\gone.txt"}));
    // Left: files of the old installation as it made them, not its folders.
    EXPECT_EQ(entries(upgrade.left), Names({common + "\\both.dll", common + "\\dropped.dll",
                                            "C:\\Program Files\\P\\same.txt"}));
    for (const Change& change : upgrade.left) EXPECT_EQ(change.before, change.after) << change.entry;
    EXPECT_EQ(entries(upgrade.registry), Names({"HKLM\\Software\\P > Version"}));
}

TEST(TryUpgrade, EverySharedCountIsShownBeforeAndAfterUnchangedOnesToo) {
    Upgrade upgrade = UpgradeFixture().sorted();
    struct Case {
        std::string entry, before, after;
    } cases[] = {
        {count_of(common + "\\both.dll"), "dword:00000001", "dword:00000001"},
        {count_of(common + "\\dropped.dll"), "dword:00000001", ""},
        {count_of(common + "\\new.dll"), "", "dword:00000001"},
    };
    ASSERT_EQ(upgrade.counts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(upgrade.counts[i].entry, cases[i].entry);
        EXPECT_EQ(upgrade.counts[i].before, cases[i].before) << cases[i].entry;
        EXPECT_EQ(upgrade.counts[i].after, cases[i].after) << cases[i].entry;
    }
}

TEST(TryUpgrade, ASharedFileTheUpgradeNoLongerCountsIsKeptWithItsFoldersAndNothingElse) {
    UpgradeFixture fixture;
    Upgrade upgrade = fixture.sorted();
    // After the uninstallation: the dropped file in its folders, a leak
    // beside it, a file still counted that stayed, and a leak elsewhere.
    std::vector<Change> changes = {
        {"C:\\Program Files\\Common Files\\V", "", "folder"},
        {"C:\\Program Files\\Common Files\\V\\DROPPED.dll", "", "5 bytes, 2023-01-01 00:00:00"},
        {"C:\\Program Files\\Common Files\\V\\both.dll", "", "6 bytes, 2024-06-01 12:00:00"},
        {"C:\\Program Files\\Common Files\\V\\stray.txt", "", "1 bytes, 2024-06-01 12:00:00"},
        {"C:\\Program Files\\Common Files\\Vendor", "", "folder"},
        {"C:\\leak.txt", "", "1 bytes, 2024-06-01 12:00:00"},
        {shared_key, "", "key"},
    };
    Aftermath after = sort_aftermath(changes, "C:\\Program Files\\P");
    EXPECT_EQ(keep_shared_files_dropped(after, upgrade), 2u);
    typedef std::vector<std::string> Names;
    EXPECT_EQ(entries(after.kept), Names({"C:\\Program Files\\Common Files\\V",
                                          "C:\\Program Files\\Common Files\\V\\DROPPED.dll", shared_key}));
    EXPECT_EQ(entries(after.left), Names({"C:\\Program Files\\Common Files\\V\\both.dll",
                                          "C:\\Program Files\\Common Files\\V\\stray.txt",
                                          "C:\\Program Files\\Common Files\\Vendor", "C:\\leak.txt"}));
    // Without a count given back, nothing is kept that way.
    fixture.after_new[count_of(common + "\\dropped.dll")] = "dword:00000001";
    Aftermath again = sort_aftermath(changes, "C:\\Program Files\\P");
    EXPECT_EQ(keep_shared_files_dropped(again, fixture.sorted()), 0u);
    EXPECT_EQ(again.left.size(), 6u);
}

TEST(TryUpgrade, TheCountsThatDifferAfterTheUninstallationAreFound) {
    std::vector<Change> changes = {
        {shared_key, "", "key"},
        {count_of(common + "\\a.dll"), "", "dword:00000001"},
        {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs > C:\\b.dll", "dword:00000002", "dword:00000001"},
        {"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLsOther > x", "", "dword:00000001"},
        {"C:\\Program Files\\Common Files\\V\\a.dll", "", "5 bytes, 2024-06-01 12:00:00"},
    };
    std::vector<Change> counts = shared_counts(changes);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].entry, count_of(common + "\\a.dll"));
    EXPECT_EQ(counts[1].before, "dword:00000002");
}

TEST(TrySnapshots, TheUninstallCommandsProgramIsFoundWithOrWithoutQuotes) {
    struct Case {
        const char* command;
        bool found;
        const char* program;
        const char* line;
    } cases[] = {
        {"C:\\Program Files\\P\\Uninstall.EXE /a /u:\"P\"", true, "C:\\Program Files\\P\\Uninstall.EXE",
         "\"C:\\Program Files\\P\\Uninstall.EXE\" /a /u:\"P\""},
        {"\"C:\\Program Files\\P\\un.exe\" /a", true, "C:\\Program Files\\P\\un.exe",
         "\"C:\\Program Files\\P\\un.exe\" /a"},
        {"C:\\P\\Remove.exe", true, "C:\\P\\Remove.exe", "\"C:\\P\\Remove.exe\""},
        {"", false, "", ""},
        {"C:\\P\\remove.bat", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string program, line;
        EXPECT_EQ(split_uninstall_command(c.command, program, line), c.found) << c.command;
        if (!c.found) continue;
        EXPECT_EQ(program, c.program) << c.command;
        EXPECT_EQ(line, c.line) << c.command;
    }
}

// An old version copied over by a new one: old_added is what the old
// installation made, after_new the prefix after the new one. Each case is an
// entry of old_added, what it is after the upgrade (nullptr: gone), and
// whether the upgrade warns of it as left in place and no longer shipped.
struct DroppedCase {
    std::string entry;
    const char* old_value;
    const char* new_value;
    bool dropped;
};
const char product_key[] = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P";
const char start_menu[] = "C:\\users\\root\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\P\\";
const char fonts_key[] = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts > ";

Shipped shipped(const char* version, const char* registry, std::vector<ShippedFile> files) {
    Shipped made;
    made.product = "P";
    made.version = version;
    made.registry = registry;
    made.files = files;
    return made;
}

std::vector<std::string> dropped_of(const std::vector<DroppedCase>& cases, const Shipped& old_version,
                                    const Shipped& new_version) {
    std::vector<Change> old_added;
    Snapshot after_new = {{std::string(product_key) + " > InstallLocation", "\"C:\\Program Files\\P\""},
                          {std::string(product_key) + " > SharedPath", "\"C:\\Program Files\\Common Files\\V\""}};
    for (const DroppedCase& c : cases) {
        old_added.push_back({c.entry, "", c.old_value});
        if (c.new_value) after_new[c.entry] = c.new_value;
    }
    return entries(dropped_by_upgrade(old_added, after_new, old_version, new_version));
}

TEST(TryUpgrade, WhatTheNewVersionNoLongerShipsAndTheUpgradeLeftIsWarnedOf) {
    const char* old_date = "5 bytes, 2023-01-01 00:00:00";
    const char* new_date = "6 bytes, 2024-06-01 12:00:00";
    Shipped old_version = shipped("1.0", "V\\Old", {{kind_font, "Gone.ttf"}, {kind_font, "Kept.ttf"}});
    Shipped new_version = shipped("2", "V\\P", {{kind_program, "app.exe"},
                                                {kind_program, "docs\\same.txt"},
                                                {kind_shared, "both.dll"},
                                                {kind_font, "Kept.ttf"}});
    std::vector<DroppedCase> cases = {
        // Files: one that the new version does not ship stays as it was;
        // one it ships, written again the same (same size and date), does
        // not count, whatever the case of its name.
        {"C:\\Program Files\\P\\gone.exe", old_date, old_date, true},
        {"C:\\Program Files\\P\\DOCS\\Same.txt", old_date, old_date, false},
        {"C:\\Program Files\\P\\app.exe", old_date, new_date, false},
        {"C:\\Program Files\\P\\removed.txt", old_date, nullptr, false},
        {"C:\\Program Files\\P\\docs", "folder", "folder", false},
        // A program's name below the shared folder is not the shared file.
        {"C:\\Program Files\\Common Files\\V\\app.exe", old_date, old_date, true},
        {"C:\\Program Files\\Common Files\\V\\both.dll", old_date, old_date, false},
        {"C:\\Program Files\\Common Files\\V\\dropped.dll", old_date, old_date, true},
        // The uninstaller kept for its date, and the log, are the new one's.
        {"C:\\Program Files\\P\\Uninstall.EXE", old_date, old_date, false},
        {"C:\\Program Files\\P\\Install.LOG", old_date, old_date, false},
        // Shortcuts are saved anew by every installation: one as it was is
        // one the new version does not make.
        {std::string(start_menu) + "Old Notes.LNK", "570 bytes, 2026-01-01 10:00:00",
         "570 bytes, 2026-01-01 10:00:00", true},
        {std::string(start_menu) + "App.LNK", "551 bytes, 2026-01-01 10:00:00",
         "551 bytes, 2026-01-01 10:00:09", false},
        // Fonts, their files and their registrations, not another's.
        {"C:\\windows\\Fonts\\Gone.ttf", old_date, old_date, true},
        {"C:\\windows\\Fonts\\kept.TTF", old_date, old_date, false},
        {std::string(fonts_key) + "Gone (TrueType)", "\"Gone.ttf\"", "\"Gone.ttf\"", true},
        {std::string(fonts_key) + "Kept (TrueType)", "\"Kept.ttf\"", "\"Kept.ttf\"", false},
        {std::string(fonts_key) + "Other (TrueType)", "\"Other.ttf\"", "\"Other.ttf\"", false},
        // The old product key, not the keys above the new one; version
        // numbers that a version without a dot no longer writes; nothing
        // else of the uninstall key, the counts or the rest of the registry.
        {"HKLM\\Software\\V", "key", "key", false},
        {"HKLM\\Software\\V\\Old", "key", "key", true},
        {"HKCU\\Software\\V\\Old", "key", "key", true},
        {"HKCU\\Software\\V\\Old > Setting", "\"on\"", "\"on\"", true},
        {std::string(product_key) + " > VersionMajor", "dword:00000001", "dword:00000001", true},
        {std::string(product_key) + " > DisplayName", "\"P\"", "\"P\"", false},
        {"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs > C:\\Program Files\\Common Files\\V\\"
         "dropped.dll",
         "dword:00000001", "dword:00000001", false},
        {"HKCU\\Software\\Wine\\Fonts > x", "\"y\"", "\"y\"", false},
    };
    std::vector<std::string> found = dropped_of(cases, old_version, new_version);
    for (const DroppedCase& c : cases)
        EXPECT_EQ(std::count(found.begin(), found.end(), c.entry), c.dropped ? 1 : 0) << c.entry;

    // A new version with a dot writes the version numbers again.
    new_version.version = "2.0";
    std::vector<DroppedCase> versioned = {
        {std::string(product_key) + " > VersionMajor", "dword:00000001", "dword:00000001", false}};
    EXPECT_TRUE(dropped_of(versioned, old_version, new_version).empty());
}

TEST(TryUpgrade, VersionsCompareAsTheInstallerComparesThem) {
    struct Case {
        const char* installed;
        const char* version;
        int order;
    } cases[] = {
        {"2.0", "2.1", -1},
        {"1.0", "0.9", 1},
        {"1.0", "1.0", 0},
        // The installed text from its first digit, commas removed; the new
        // one as atof reads it: numbers, not dotted parts.
        {"2,100", "2100", 0},
        {"v1.5", "1.5", 0},
        {"1.10", "1.9", -1},
        {"1.5", "1.5 beta", 0},
        // Without a number either way, the installer speaks of a previous copy.
        {"", "1.0", 2},
        {"1.0", "beta 2", 2},
        {"0", "1.0", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare_installed_version(c.installed, c.version), c.order) << c.installed << " / " << c.version;
}

TEST(TryUpgrade, ADowngradeIsALowerVersionOrTheSameWithAnOlderNewestFile) {
    struct Case {
        const char* what;
        const char* installed;  // nullptr: no DisplayVersion
        const char* version;
        const char* old_newest;
        const char* new_newest;
        bool location;
        const char* warning;  // a part of it; nullptr: none
    } cases[] = {
        {"a lower version", "1.0", "0.9", "2023-01-01 00:00:00", "2024-06-01 12:00:00", true,
         "this is a downgrade: the installed version 1.0 is newer than 0.9, as the installer compares versions (its "
         "question says \"A newer version of P is installed\")"},
        {"a higher version with older files", "1.0", "1.1", "2024-06-01 12:00:00", "2023-01-01 00:00:00", true,
         nullptr},
        {"the same version, older files", "1.0", "1.0", "2024-06-01 12:00:00", "2024-05-31 23:59:59", true,
         "this is a downgrade: both are version 1.0 as the installer compares versions, and the new installer's "
         "newest file, of 2024-05-31 23:59:59, is older than the old one's, of 2024-06-01 12:00:00"},
        {"the same version, same files", "1.0", "1.00", "2024-06-01 12:00:00", "2024-06-01 12:00:00", true, nullptr},
        {"the same version, newer files", "1.0", "1.0", "2023-01-01 00:00:00", "2024-06-01 12:00:00", true, nullptr},
        {"the same version, undated files", "1.0", "1.0", "", "", true, nullptr},
        {"no versions, older files", nullptr, "", "2024-06-01 12:00:00", "2023-01-01 00:00:00", true,
         "the installer finds no number to compare in the versions \"\" and \"\""},
        {"no previous installation to find", "1.0", "0.9", "2023-01-01 00:00:00", "2024-06-01 12:00:00", false,
         nullptr},
    };
    for (const Case& c : cases) {
        Snapshot after_old;
        if (c.location) after_old[std::string(product_key) + " > InstallLocation"] = "\"C:\\Program Files\\P\"";
        if (c.installed) after_old[std::string(product_key) + " > DisplayVersion"] = std::string("\"") + c.installed + "\"";
        Shipped old_version = shipped(c.installed ? c.installed : "", "", {});
        Shipped new_version = shipped(c.version, "", {});
        old_version.newest = c.old_newest;
        new_version.newest = c.new_newest;
        std::string warning = downgrade_warning(after_old, old_version, new_version);
        if (!c.warning) {
            EXPECT_EQ(warning, "") << c.what;
        } else {
            EXPECT_NE(warning.find(c.warning), std::string::npos) << c.what << ": " << warning;
        }
    }
}

class TryShipped : public ScratchDirectory {};

TEST_F(TryShipped, IsReadFromTheInstallerInUtf8WithItsNewestDate) {
    write("files/a.exe", "a");
    write("files/b.txt", "b");
    write("files/c.ttf", "c");
    std::string manifest = write("setup.toml",
                                 "product_name = \"Caf\xc3\xa9\"\nversion = \"2.0\"\nflags = [\"uninstall_support\"]\n"
                                 "product_registry = 'V\\Caf\xc3\xa9'\ndate = 2024-06-01 12:00:00\n"
                                 "[[file]]\nsource = \"files/a.exe\"\nname = 'bin\\\xc3\xa9t\xc3\xa9.exe'\n"
                                 "[[file]]\nsource = \"files/b.txt\"\ndate = 2025-01-02 03:04:05\n"
                                 "[[file]]\nsource = \"files/c.ttf\"\nkind = \"font\"\nlabel = \"C\"\n"
                                 "date = 2020-01-01\n");
    std::string setup = path("setup.exe");
    build_from(manifest, setup);
    Shipped found = shipped_by(open_installer(setup));
    EXPECT_EQ(found.product, "Caf\xc3\xa9");
    EXPECT_EQ(found.version, "2.0");
    EXPECT_EQ(found.registry, "V\\Caf\xc3\xa9");
    ASSERT_EQ(found.files.size(), 3u);
    EXPECT_EQ(found.files[0].name, "bin\\\xc3\xa9t\xc3\xa9.exe");
    EXPECT_EQ(found.files[0].kind, kind_program);
    EXPECT_EQ(found.files[2].kind, kind_font);
    EXPECT_EQ(found.newest, "2025-01-02 03:04:05");
}

}  // namespace
