// The folders whose tree the uninstaller keeps, under Wine: a system folder
// is one folder however it is spelt (its 8.3 name, other cases, "." and ".."
// parts), everything at or below the Windows folder is kept, and the 64-bit
// Program Files that the environment names is kept beside the one the
// program's own view of the registry names. Aliases through links are made
// from the host side, which only a scenario can do
// (tests/scenarios/security.txt).
#include <gtest/gtest.h>

#include "installer/installer.h"

namespace {

String short_name_of(const char* path) {
    char name[MAX_PATH];
    DWORD length = GetShortPathNameA(path, name, sizeof name);
    return length > 0 && length < sizeof name ? String(name) : String();
}

TEST(ProtectedFolders, ASystemFolderIsKeptUnderEverySpelling) {
    ASSERT_TRUE(create_directory("C:\\tests\\protected\\Application"));
    ASSERT_TRUE(create_directory("C:\\windows\\Product Below"));
    String program_files = program_files_path();
    String common_short = short_name_of(common_files_path().text());
    ASSERT_FALSE(common_short.is_empty());
    // Wine's short names are its own: the test takes what the system gives.
    ASSERT_NE(common_short.compare_no_case(common_files_path().text()), 0) << common_short.text();
    struct Case {
        String path;
        bool kept;
    } cases[] = {
        {program_files, true},
        {short_name_of(program_files.text()), true},
        {common_short, true},
        {"c:\\WINDOWS\\.\\system32\\..", true},
        {"C:\\windows\\Product Below", true},
        {short_name_of("C:\\windows\\Product Below"), true},
        {"C:\\windows\\system32\\drivers", true},
        {"C:\\windows\\not there yet", true},
        {"C:\\", true},
        {"", true},
        {"C:\\tests\\protected\\Application", false},
        {short_name_of("C:\\tests\\protected\\Application"), false},
        {"C:\\tests\\protected\\not there", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_protected_folder(c.path.text()), c.kept) << "\"" << c.path.text() << "\"";
}

// A 32-bit program on 64-bit Windows reads Program Files (x86) from its view
// of the registry; the 64-bit folders come from the 64-bit view and from the
// variables that name them, whichever answers.
TEST(ProtectedFolders, TheSixtyFourBitProgramFilesThatTheSystemNamesIsKept) {
    ASSERT_TRUE(create_directory("C:\\tests\\native programs\\Common"));
    EXPECT_FALSE(is_protected_folder("C:\\tests\\native programs"));
    SetEnvironmentVariableA("ProgramW6432", "C:\\tests\\native programs");
    SetEnvironmentVariableA("CommonProgramW6432", "C:\\tests\\native programs\\Common");
    EXPECT_TRUE(is_protected_folder("C:\\tests\\native programs"));
    EXPECT_TRUE(is_protected_folder(short_name_of("C:\\tests\\native programs\\Common").text()));
    EXPECT_TRUE(is_protected_folder("C:\\tests"));
    SetEnvironmentVariableA("ProgramW6432", nullptr);
    SetEnvironmentVariableA("CommonProgramW6432", nullptr);
    EXPECT_FALSE(is_protected_folder("C:\\tests\\native programs\\Common"));
}

// An x86-64 uninstaller reads the native Program Files as ProgramFilesDir;
// the 32-bit ones it finds only under their own names, (x86), in the
// registry (the variables that name them are the user's to change).
TEST(ProtectedFolders, BothProgramFilesOfA64BitMachineAreKept) {
    String x86_programs = machine_text(current_version_key, "ProgramFilesDir (x86)", true);
    if (x86_programs.is_empty()) GTEST_SKIP() << "a 32-bit Windows has one Program Files";
    String x86_common = machine_text(current_version_key, "CommonFilesDir (x86)", true);
    SetEnvironmentVariableA("ProgramFiles(x86)", nullptr);
    SetEnvironmentVariableA("CommonProgramFiles(x86)", nullptr);
    ASSERT_TRUE(create_directory(x86_common.text()));
    EXPECT_TRUE(is_protected_folder(x86_programs.text()));
    EXPECT_TRUE(is_protected_folder(x86_common.text()));
    // Named by the registry alone: a folder becomes kept once the value names it.
    ASSERT_TRUE(create_directory("C:\\tests\\x86 programs\\Common"));
    EXPECT_FALSE(is_protected_folder("C:\\tests\\x86 programs\\Common"));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, current_version_key, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    const char moved[] = "C:\\tests\\x86 programs\\Common";
    RegSetValueExA(key, "CommonFilesDir (x86)", 0, REG_SZ, reinterpret_cast<const BYTE*>(moved), sizeof moved);
    bool kept = is_protected_folder(moved);
    bool parent_kept = is_protected_folder("C:\\tests\\x86 programs");
    RegSetValueExA(key, "CommonFilesDir (x86)", 0, REG_SZ, reinterpret_cast<const BYTE*>(x86_common.text()),
                   static_cast<DWORD>(x86_common.length() + 1));
    RegCloseKey(key);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(parent_kept);
    EXPECT_FALSE(is_protected_folder(moved));
}

}  // namespace
