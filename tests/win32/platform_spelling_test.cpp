// Texts that come from the system in UTF-16, spelled in the code page
// exactly or not at all, and what is made for administrators only. The
// sandbox pins Wine's code pages to Windows-1252 and, for the console, 437.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include "platform/file.h"
#include "platform/filesystem.h"
#include "platform/path.h"
#include "platform/spelling.h"

namespace {

TEST(CodePages, AreTheOnesTheTestsAreWrittenIn) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);
}

struct SpellingCase {
    const char* what;
    const wchar_t* text;
    UINT code_page;
    bool exact;
    const char* spelled;
};

// Each look-alike is a character that the best-fit table would give as a
// plain one: a quote, a solidus, a colon, a backslash, an ampersand, an x.
const SpellingCase spelling_cases[] = {
    {"plain text", L"C:\\Apps\\Tool 2.0 (x86)?", CP_ACP, true, "C:\\Apps\\Tool 2.0 (x86)?"},
    {"fullwidth quote", L"setup\xFF02", CP_ACP, false, "setup?"},
    {"fullwidth solidus", L"\xFF0F" L"a", CP_ACP, false, "?a"},
    {"fullwidth colon", L"n\xFF1AVictim", CP_ACP, false, "n?Victim"},
    {"fullwidth backslash", L"a\xFF3C" L"b", CP_ACP, false, "a?b"},
    {"fullwidth ampersand", L"\xFF06" L"calc", CP_ACP, false, "?calc"},
    {"fullwidth x", L"t_\xFF58.txt", CP_ACP, false, "t_?.txt"},
    {"letter of the code page above 0x7F", L"Caf\x00E9 \x20AC", CP_ACP, true, "Caf\xE9 \x80"},
    {"letter of no spelling", L"\x0141\x00F3" L"d\x017A", CP_ACP, false, "?\xF3" "d?"},
    {"Greek capital omega", L"\x03A9mega", CP_ACP, false, "?mega"},
    {"console letter above 0x7F", L"Caf\x00E9", CP_OEMCP, true, "Caf\x82"},
    {"typographic quote in the console", L"a\x201D" L"b", CP_OEMCP, false, "a?b"},
    {"empty text", L"", CP_ACP, true, ""},
};

class Spelling : public testing::TestWithParam<SpellingCase> {};

TEST_P(Spelling, IsExactOrShowsWhatWasLost) {
    const SpellingCase& c = GetParam();
    String out("left over");
    EXPECT_EQ(spell_exactly(c.text, lstrlenW(c.text), out, c.code_page), c.exact);
    EXPECT_STREQ(out.text(), c.spelled);
}

INSTANTIATE_TEST_SUITE_P(Table, Spelling, testing::ValuesIn(spelling_cases),
                         [](const testing::TestParamInfo<SpellingCase>& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(Spelling, ANulInsideTheTextIsNoExactSpelling) {
    String out;
    EXPECT_FALSE(spell_exactly(L"a\0b", 3, out, CP_ACP));
}

TEST(WideText, TakesTheCodePageTextWholeAndGrows) {
    WideText text("Caf\xE9");
    EXPECT_EQ(text.length(), 4);
    EXPECT_EQ(text.text()[3], L'\x00E9');
    text.append(L"\\x", 2);
    EXPECT_EQ(lstrcmpW(text.text(), L"Caf\x00E9\\x"), 0);
    EXPECT_TRUE(text.cut_after_last_backslash());
    EXPECT_EQ(lstrcmpW(text.text(), L"Caf\x00E9\\"), 0);
    WideText copy(text);
    EXPECT_EQ(lstrcmpW(copy.text(), text.text()), 0);
}

class WideFolder : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = formatted("C:\\tests\\spelling\\%s", info->name());
        ASSERT_TRUE(create_directory(dir.text()));
    }
    WideText path(const wchar_t* name) const {
        WideText whole(dir.text());
        whole.append(L"\\", 1);
        whole.append(name, lstrlenW(name));
        return whole;
    }
    void make_file(const wchar_t* name) const {
        HANDLE file = CreateFileW(path(name).text(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }
    String dir;
};

TEST_F(WideFolder, APathWithoutSpellingIsNamedByItsShortName) {
    WideText folder = path(L"\xFF58-folder");
    ASSERT_TRUE(CreateDirectoryW(folder.text(), nullptr));
    String spelled = path_spelling(folder);
    ASSERT_FALSE(spelled.is_empty());
    // Never the look-alike, which would name another folder; the short name
    // leads to the folder itself.
    EXPECT_LT(spelled.find("x-folder"), 0) << spelled.text();
    WideText wide(spelled.text());
    WideText long_name;
    long_name.set_length(MAX_PATH);
    long_name.set_length(static_cast<i32>(GetLongPathNameW(wide.text(), long_name.buffer(), MAX_PATH + 1)));
    EXPECT_EQ(lstrcmpiW(long_name.text(), folder.text()), 0) << spelled.text();
    // Where there is no such folder there is no short name either.
    EXPECT_TRUE(path_spelling(path(L"\xFF58-missing")).is_empty());
}

// Listed through the code page, each fullwidth name reads as its plain twin:
// the walk would delete the twin twice and never the fullwidth one.
TEST_F(WideFolder, TheTreeGoesWholeBesideTwinsThatOnlyTheBestFitSpellingConfuses) {
    WideText tree = path(L"tree");
    ASSERT_TRUE(CreateDirectoryW(tree.text(), nullptr));
    const wchar_t* folders[] = {L"tree\\x", L"tree\\\xFF58", L"tree\\\xFF58\\inner"};
    for (const wchar_t* folder : folders) ASSERT_TRUE(CreateDirectoryW(path(folder).text(), nullptr));
    const wchar_t* files[] = {L"tree\\t_x.txt", L"tree\\t_\xFF58.txt", L"tree\\\xFF58\\inner\\deep.txt",
                              L"tree\\x\\plain.txt"};
    for (const wchar_t* file : files) make_file(file);
    SetFileAttributesW(path(L"tree\\t_\xFF58.txt").text(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(delete_directory_tree((dir + "\\tree").text()));
    EXPECT_EQ(GetFileAttributesW(tree.text()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WideFolder, TheFilesOfAProgramsFolderAreFoundByItsWideName) {
    // The running test program lies in a folder that Wine names in ASCII;
    // what matters is that the open goes through the module's own folder.
    File file;
    EXPECT_FALSE(open_beside_program(file, "no-such-disk.SEA", true));
    String self;
    String program = program_path();
    ASSERT_FALSE(program.is_empty());
    String name;
    split_path(program.text(), self, name);
    ASSERT_TRUE(open_beside_program(file, name.text(), false));
    EXPECT_GT(file.size(), 0);
    EXPECT_STREQ(file.file_name().text(), program.text());
}

String descriptor_text(const SECURITY_ATTRIBUTES* security) {
    char* text = nullptr;
    String result;
    if (security &&
        ConvertSecurityDescriptorToStringSecurityDescriptorA(
            security->lpSecurityDescriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            &text, nullptr)) {
        result = text;
        LocalFree(text);
    }
    return result;
}

// What the system is given: Wine keeps no access lists on its files, so the
// descriptor itself is what can be checked here.
struct AccessCase {
    bool folder;
    bool with_owner;
    const char* sddl;
};
const AccessCase access_cases[] = {
    {false, true, "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;RC;;;OW)"},
    {false, false, "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;RC;;;OW)"},
    {true, true, "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)"},
    {true, false, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)"},
};

TEST(AdministratorsOnly, OwnsByAdministratorsAndLetsOnlyThemAndTheSystemIn) {
    for (const AccessCase& c : access_cases) {
        SECURITY_ATTRIBUTES* security = administrators_only(c.folder, c.with_owner);
        ASSERT_NE(security, nullptr);
        EXPECT_FALSE(security->bInheritHandle);
        EXPECT_STREQ(descriptor_text(security).text(), c.sddl) << c.folder << c.with_owner;
    }
}

TEST(AdministratorsOnly, EachProtectedFolderIsANewOneBelowTheWindowsTemp) {
    String folder = make_protected_folder();
    ASSERT_FALSE(folder.is_empty());
    EXPECT_TRUE(folder.starts_with("C:\\windows\\Temp\\SEA-")) << folder.text();
    String second = make_protected_folder();
    EXPECT_STRNE(second.text(), folder.text());
    EXPECT_TRUE(remove_directory(folder));
    EXPECT_TRUE(remove_directory(second));
}

TEST(ProtectedCopy, HoldsWhatTheFileHeldInAFolderOfItsOwn) {
    ASSERT_TRUE(create_directory("C:\\tests\\copy"));
    const char log[] = "C:\\tests\\copy\\Install.LOG";
    ASSERT_TRUE(write_text_file(log, "Installation log for: Product\r\nSuccess\r\n"));
    String copy = protected_copy(log);
    ASSERT_FALSE(copy.is_empty());
    EXPECT_TRUE(copy.starts_with("C:\\windows\\Temp\\SEA-")) << copy.text();
    EXPECT_TRUE(copy.ends_with_no_case("\\Install.LOG")) << copy.text();
    // Changing the original afterwards changes nothing of what is shown.
    ASSERT_TRUE(write_text_file(log, "another file's text"));
    File file;
    ASSERT_TRUE(file.open_for_reading(copy.text(), false));
    char text[64] = {};
    ASSERT_TRUE(file.read(text, file.size()));
    EXPECT_STREQ(text, "Installation log for: Product\r\nSuccess\r\n");
    file.close();
    EXPECT_TRUE(delete_file(copy.text()));
    EXPECT_TRUE(remove_directory(directory_of(copy.text())));
    // Nothing to copy, nothing made.
    EXPECT_TRUE(protected_copy("C:\\tests\\copy\\missing.LOG").is_empty());
    EXPECT_TRUE(protected_copy("C:\\tests\\copy").is_empty());
}

}  // namespace
