// Manifests: every key reaching its header field or record, directories and
// patterns expanded in an order of their own, dates from the manifest, the
// disk or SOURCE_DATE_EPOCH, and a message naming the entry for each kind of
// bad input.
#include "builder_fixtures.h"

#include "builder/manifest.h"
#include "builder/ansi.h"

#include <iconv.h>

#include <unistd.h>

namespace {

// Fixture for the manifest tests: it builds on ScratchDirectory, whose write, path and touch
// helpers place every source file and the manifest itself in one scratch directory, so relative
// sources such as "a.txt" resolve there.
class Manifests : public ScratchDirectory {
protected:
    // Each call writes the text to a file named m.toml. Every location in an expected message
    // therefore reads "m.toml:N", where N counts lines from the first line of the text given here.
    Manifest load(const std::string& text, const ManifestOptions& options = ManifestOptions()) {
        return load_manifest(write("m.toml", text), options);
    }

    // The message of the ManifestError that loading the text raises.
    std::string error_of(const std::string& text, const ManifestOptions& options = ManifestOptions()) {
        // Only ManifestError is caught, so any other exception still reaches the test. A load that
        // succeeds returns "(no error)", which holds none of the expected fragments, so each find
        // check below reports the text as unrejected.
        try {
            load(text, options);
        } catch (const ManifestError& error) {
            return error.what();
        }
        return "(no error)";
    }
};

// The header stores its texts in the installer's code page. This turns one into a std::string so
// it compares with byte literals; for example, the manifest's UTF-8 "Caf\xC3\xA9" is expected back
// as the single byte 0xE9.
std::string text(const String& value) { return value.text(); }

// Covers the header keys written at the top level of the manifest, before any [[file]] table.
// Texts are converted from UTF-8 to the code page, and line feeds become CR LF.
TEST_F(Manifests, FillsTheHeaderInTheInstallersCodePageAndLineEnds) {
    // The licence text uses bare LF endings, including a trailing one. Each LF, the last included,
    // is expected to reach the header as "\r\n".
    write("licence.txt", "Terms\nmore terms\n");
    Manifest manifest = load(
        "product_name = \"Caf\xC3\xA9 Demo\"\n"
        "publisher = \"Vendor\"\n"
        "version = \"2.5\"\n"
        "default_directory = 'C:\\Program Files\\Demo'\n"
        "start_menu_folder = \"Demo\"\n"
        "product_registry = 'Software\\Vendor\\Demo'\n"
        "flags = [\"uninstall_support\", \"compressed_payload\", \"automatic\"]\n"
        "welcome = \"Welcome to <product>.\\nEnjoy.\"\n"
        "licence_file = \"licence.txt\"\n"
        "batch_after = \"echo one\\r\\necho two\"\n");
    const ArchiveHeader& h = manifest.header;
    EXPECT_EQ(text(h.product_name), "Caf\xE9 Demo");
    EXPECT_EQ(text(h.publisher), "Vendor");
    EXPECT_EQ(text(h.version_text), "2.5");
    // Single-quoted TOML strings are literal, so each backslash in the path reaches the header
    // unchanged. Double quotes would need "\\\\" for each one.
    EXPECT_EQ(text(h.default_directory), "C:\\Program Files\\Demo");
    EXPECT_EQ(text(h.start_menu_folder), "Demo");
    EXPECT_EQ(text(h.product_registry), "Software\\Vendor\\Demo");
    EXPECT_EQ(h.flags, header_flag::uninstall_support | header_flag::compressed_payload | header_flag::automatic);
    // The "\\n" escape in the double-quoted TOML text becomes "\r\n". "<product>" is kept as
    // written, so load does not substitute the placeholder.
    EXPECT_EQ(text(h.welcome_text), "Welcome to <product>.\r\nEnjoy.");
    EXPECT_EQ(text(h.licence_text), "Terms\r\nmore terms\r\n");
    // The text already holds "\r\n". The expectation shows a CR before an LF is left as it is, not
    // doubled to "\r\r\n".
    EXPECT_EQ(text(h.batch_after), "echo one\r\necho two");
    EXPECT_TRUE(h.readme_text.is_empty());
    // A manifest without any [[file]] table loads, with an empty file list.
    EXPECT_TRUE(manifest.files.empty());
}

TEST_F(Manifests, DescribesEachFile) {
    write("bin/demo.exe", "program");
    write("fonts/Demo.ttf", "font");
    Manifest manifest = load(
        "product_name = \"Demo\"\n"
        "[[file]]\n"
        "source = \"bin/demo.exe\"\n"
        "name = \"tools/demo.exe\"\n"
        "kind = \"startup\"\n"
        "shortcuts = [\"desktop\", \"start_menu\"]\n"
        "label = \"Demo program\"\n"
        "date = 2001-02-03 14:05:09\n"
        "[[file]]\n"
        "source = \"fonts/Demo.ttf\"\n"
        "kind = \"font\"\n"
        "date = \"none\"\n");
    ASSERT_EQ(manifest.files.size(), 2u);
    const ManifestFile& program = manifest.files[0];
    // A forward slash in the name becomes the backslash separator the installer's names use.
    EXPECT_EQ(program.name, "tools\\demo.exe");
    EXPECT_EQ(program.kind, kind_startup_program);
    // Each entry in the shortcuts list contributes its own bit, OR-ed together.
    EXPECT_EQ(program.shortcut_flags, shortcut_desktop | shortcut_start_menu);
    EXPECT_EQ(program.label, "Demo program");
    EXPECT_EQ(program.date.year, 2001);
    EXPECT_EQ(program.date.month, 2);
    EXPECT_EQ(program.date.second, 9);
    // The size is the byte count of the source on disk: "program" is 7 bytes.
    EXPECT_EQ(program.size, 7u);
    const ManifestFile& font = manifest.files[1];
    // Without a name, the file takes the last component of its source, "Demo.ttf", at the top of
    // the archive.
    EXPECT_EQ(font.name, "Demo.ttf");
    EXPECT_EQ(font.kind, kind_font);
    // Without a label, the label is the name stripped of its extension: "Demo.ttf" gives "Demo".
    EXPECT_EQ(font.label, "Demo");
    // date = "none" leaves the date unset. Leaving the key out instead takes the disk's date, as
    // the next test shows.
    EXPECT_FALSE(font.date.is_set());
}

TEST_F(Manifests, DirectoriesAndPatternsExpandInByteOrder) {
    // Each file's content is its own path. The names mix upper and lower case so that the expected
    // order can show byte order rather than a case-blind one.
    for (const char* name : {"docs/b.txt", "docs/C.txt", "docs/a.txt", "docs/sub/c.txt", "docs/skip.md"}) write(name, name);
    // Kind "shared" is refused unless flags name uninstall_support (see the bad-input cases), so
    // the flag is set here for the second entry.
    Manifest manifest = load(
        "product_name = \"Demo\"\nflags = [\"uninstall_support\"]\n"
        "[[file]]\nsource = \"docs\"\nname = \"help\"\n"
        "[[file]]\nsource = \"docs/*.txt\"\nkind = \"shared\"\n");
    std::vector<std::string> names;
    for (const ManifestFile& file : manifest.files) names.push_back(file.name);
    // The directory expands recursively under the given name, sorted by bytes. "C.txt" (0x43)
    // comes before "a.txt" (0x61), and "skip.md" before "sub\\c.txt" because 'k' < 'u'. The
    // pattern takes only the .txt files directly in docs, without sub or skip.md, and gives them
    // bare names.
    EXPECT_EQ(names, (std::vector<std::string>{"help\\C.txt", "help\\a.txt", "help\\b.txt", "help\\skip.md",
                                               "help\\sub\\c.txt", "C.txt", "a.txt", "b.txt"}));
    // Index 4 is "help\\sub\\c.txt". Its label is the last component without its extension, "c".
    EXPECT_EQ(manifest.files[4].label, "c");
    // A kind given on a pattern entry reaches each file the pattern expands to; index 5 is
    // "C.txt".
    EXPECT_EQ(manifest.files[5].kind, kind_shared);
}

TEST_F(Manifests, SourcesMayNameEnvironmentVariables) {
    write("built/tool.exe", "x");
    // The third argument 1 overwrites any value already set. path() yields the scratch directory's
    // full path, so the expanded source is found wherever the tests run.
    setenv("SEA_TEST_BUILT", path("built").c_str(), 1);
    Manifest manifest = load("product_name = \"Demo\"\n[[file]]\nsource = \"${SEA_TEST_BUILT}/tool.exe\"\n");
    ASSERT_EQ(manifest.files.size(), 1u);
    // The stored source holds the variable's value in place of "${SEA_TEST_BUILT}", with the rest
    // of the text kept.
    EXPECT_EQ(manifest.files[0].source, path("built") + "/tool.exe");
    unsetenv("SEA_TEST_BUILT");
}

TEST_F(Manifests, DatesComeFromTheDiskUnlessFixed) {
    write("old.txt", "old");
    write("new.txt", "new");
    // touch sets the modification time in seconds since the epoch. seconds_of_local_date reads the
    // stored local date back into seconds, so an unclamped disk date round-trips exactly.
    touch("old.txt", 1000000000);
    touch("new.txt", 1700000000);
    const std::string files = "[[file]]\nsource = \"old.txt\"\n[[file]]\nsource = \"new.txt\"\n";

    Manifest plain = load("product_name = \"Demo\"\n" + files);
    EXPECT_EQ(seconds_of_local_date(plain.files[0].date), 1000000000);
    EXPECT_EQ(seconds_of_local_date(plain.files[1].date), 1700000000);

    // SOURCE_DATE_EPOCH holds back what is later and leaves what is earlier.
    ManifestOptions clamped;
    // With the limit at 1500000000, new.txt's 1700000000 is held back to 1500000000. old.txt's
    // 1000000000 is earlier and passes unchanged.
    clamped.source_date_epoch = 1500000000;
    Manifest reproducible = load("product_name = \"Demo\"\n" + files, clamped);
    EXPECT_EQ(seconds_of_local_date(reproducible.files[0].date), 1000000000);
    EXPECT_EQ(seconds_of_local_date(reproducible.files[1].date), 1500000000);

    // A date in the manifest wins over both; a file's own over the default.
    Manifest fixed = load("product_name = \"Demo\"\ndate = 2010-05-06 07:08:09\n" + files +
                              "date = 1999-12-31 23:59:58\n",
                          clamped);
    EXPECT_EQ(fixed.files[0].date.year, 2010);
    EXPECT_EQ(fixed.files[0].date.second, 9);
    EXPECT_EQ(fixed.files[1].date.year, 1999);
}

// Leaves a pattern on the stack where the next call's locals will lie, so
// that a field read before it is set shows instead of a lucky zero.
__attribute__((noinline)) void paint_stack(unsigned char value) {
    // volatile keeps the stores from being dropped as unused, and noinline gives the array a frame
    // of its own. The 64 KiB of painted bytes lie below the caller's frame, where load's locals
    // will be placed next.
    volatile unsigned char area[65536];
    for (size_t i = 0; i < sizeof area; ++i) area[i] = value;
}

// A date without a time is midnight, in every form a date may take, for the
// manifest's date and a file's own; two builds give the same bytes.
TEST_F(Manifests, ADateWithoutATimeIsMidnightInEveryForm) {
    write("a.txt", "a");
    // date is the value exactly as written after "date = ": either a bare TOML date or date-time,
    // or the same text quoted. The remaining fields are the expected day and time.
    struct Case {
        const char* date;
        int day, hour, minute, second;
    };
    const Case cases[] = {
        {"2024-06-01", 1, 0, 0, 0},
        {"\"2024-06-01\"", 1, 0, 0, 0},
        {"2024-06-01 12:34:56", 1, 12, 34, 56},
        {"\"2024-06-01 12:34:56\"", 1, 12, 34, 56},
        {"2024-06-01T12:34:56", 1, 12, 34, 56},
        {"1979-12-31", 31, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // "own" puts the date after [[file]], making it the file's own; "shared" puts it before,
        // making it the manifest's default. Both paths must yield the same fields.
        const std::string own = std::string("product_name = \"Demo\"\n[[file]]\nsource = \"a.txt\"\ndate = ") + c.date + "\n";
        const std::string shared = std::string("product_name = \"Demo\"\ndate = ") + c.date + "\n[[file]]\nsource = \"a.txt\"\n";
        for (const std::string& text : {own, shared}) {
            std::vector<Bytes> built;
            // Each text is loaded and built twice, after painting the stack with 0x00 and then
            // 0xA5. A date field left unset would then carry different bytes into the two
            // installers, and built[0] == built[1] would fail.
            for (unsigned char paint : {0x00, 0xA5}) {
                paint_stack(paint);
                Manifest manifest = load(text);
                ASSERT_EQ(manifest.files.size(), 1u) << text;
                const DateTime& date = manifest.files[0].date;
                EXPECT_EQ(date.day, c.day) << text;
                EXPECT_EQ(date.hour, c.hour) << text;
                EXPECT_EQ(date.minute, c.minute) << text;
                EXPECT_EQ(date.second, c.second) << text;
                // Names come from built.size(), giving setup-0.exe and setup-1.exe, so each build
                // writes a file of its own before both are compared.
                std::string output = path("setup-" + std::to_string(built.size()) + ".exe");
                build_installer(manifest, test_stub(), output, PackOptions(), ManifestOptions());
                built.push_back(bytes_of(output));
            }
            EXPECT_TRUE(built[0] == built[1]) << "two builds differ: " << text;
        }
    }
}

TEST_F(Manifests, BadInputNamesItsEntry) {
    write("a.txt", "a");
    write("dir/x.txt", "x");
    const std::string head = "product_name = \"Demo\"\n";
    const std::string one = "[[file]]\nsource = \"a.txt\"\n";
    struct Case {
        std::string text;
        std::vector<std::string> message;
    };
    const Case cases[] = {
        {head + "prodcut = \"x\"\n", {"m.toml:2: prodcut: unknown key"}},
        {head + one + "[[file]]\nsource = \"a.txt\"\nlable = \"x\"\n", {"m.toml:4: file #2 (a.txt)", "unknown key \"lable\"", "; did you mean label?"}},
        {head + "flag = [\"uninstall_support\"]\n", {"m.toml:2: flag: unknown key; did you mean flags?"}},
        {head + one + one + "[[file]]\nsource = \"missing.txt\"\n", {"file #3 (missing.txt)", "source not found"}},
        {head + "[[file]]\nsource = \"dir/*.exe\"\n", {"file #1 (dir/*.exe)", "no file matches"}},
        {head + one + "name = \"\"\n", {"file #1 (a.txt)", "the name is empty"}},
        {head + one + "name = '..\\a.txt'\n", {"file #1", "\"..\\a.txt\"", "leaves its folder"}},
        {head + one + "name = 'x/../../a.txt'\n", {"file #1", "leaves its folder"}},
        {head + one + "name = '\\Windows\\a.txt'\n", {"file #1", "root"}},
        {head + one + "name = 'C:a.txt'\n", {"file #1", "drive"}},
        {head + one + "name = 'sub\\a.txt:b'\n", {"file #1", "drive"}},
        {head + one + "shortcuts = [\"desktop\"]\nlabel = '..\\..\\Windows\\System32\\x'\n",
         {"file #1", "label \"..\\..\\Windows\\System32\\x\"", "leaves its folder", "shortcut"}},
        {head + one + "shortcuts = [\"start_menu\"]\nlabel = 'Tools/Demo'\n", {"file #1", "separator"}},
        {"product_name = \"TCP/IP Tools\"\n", {"m.toml: product_name: \"TCP/IP Tools\"", "separator",
                                               "uninstall key"}},
        {head + "publisher = '..\\..\\Windows'\n", {"publisher", "leaves its folder", "shared folder"}},
        {head + "start_menu_folder = 'C:\\Startup'\n", {"start_menu_folder", "drive"}},
        {head + "product_registry = '\\Microsoft\\Windows'\n", {"product_registry", "root"}},
        {head + one + "kind = \"shared\"\n", {"m.toml:2: file #1 (a.txt)", "needs the option uninstall_support",
                                              "add \"uninstall_support\" to flags"}},
        {head + "flags = [\"compressed_payload\"]\n" + one + one + "kind = \"shared\"\n",
         {"m.toml:5: file #2 (a.txt)", "uninstall_support"}},
        {head + one + "name = 'a?.txt'\n", {"file #1", "character"}},
        {head + "[[file]]\nsource = \"dir\"\nlabel = \"x\"\n", {"file #1 (dir)", "a label needs a source of one file"}},
        {head + one + "kind = \"library\"\n", {"file #1", "unknown kind \"library\""}},
        {head + one + "kind = \"shared\"\nshortcuts = [\"desktop\"]\n", {"file #1", "programs and startup programs"}},
        {head + one + "shortcuts = [\"taskbar\"]\n", {"file #1", "unknown shortcut \"taskbar\""}},
        {head + one + "kind = \"font\"\nname = 'sub\\a.ttf'\n", {"file #1", "Fonts folder"}},
        {head + one + "date = 2001-02-03T04:05:06Z\n", {"file #1", "local time"}},
        {head + "[[file]]\nsource = \"${SEA_TEST_UNSET_VARIABLE}/a.txt\"\n", {"file #1", "SEA_TEST_UNSET_VARIABLE is not set"}},
        {head + "flags = [\"compressed\"]\n", {"m.toml:2: flags", "unknown option \"compressed\""}},
        {head + "readme = \"x\"\nreadme_file = \"a.txt\"\n", {"m.toml:3: readme_file", "not both"}},
        {head + "welcome_file = \"nowhere.txt\"\n", {"welcome_file", "cannot read"}},
        {head + "welcome = \"\xE2\x82\xAC and \xE2\x98\x83\"\n", {"m.toml:2: welcome", "Windows-1252"}},
        {head + "publisher = \"two\\nlines\"\n", {"m.toml:2: publisher", "one line"}},
        {"publisher = \"Vendor\"\n", {"product_name", "needs a name"}},
        {head + "[file]\nsource = \"a.txt\"\n", {"m.toml", "[[file]]"}},
        {head + "product_name = \"again\"\n", {"m.toml:2: product_name is given twice"}},
        // The parser's faults, in the tool's words and with their line.
        {head + "publisher = \"Vendor\n", {"m.toml:2: a text is not closed on its line"}},
        {head + "[file]\nsource = \"a.txt\"\n[file]\nsource = \"a.txt\"\n", {"m.toml:4: [file] again"}},
        {head + "[[file]]\nsource = \"a.txt\"\n[file]\nsource = \"a.txt\"\n", {"m.toml:4: [file] again"}},
        {head + "date = 2024-13-01\n", {"m.toml:2: the date's month is 13: it runs from 1 to 12"}},
        {head + "date = 2023-02-29\n", {"m.toml:2: the date's day is 29: it runs from 1 to 28 in that month"}},
        {head + "date = 2024-06-01 12:60:00\n", {"m.toml:2: the time's minute is 60: it runs from 0 to 59"}},
        {head + "date = 2024-6-1\n", {"m.toml:2: a date is written 2024-06-01"}},
        {head + "default_directory = \"C:\\Demo\"\n", {"m.toml:2: in a \"...\" text a backslash", "\\D is none"}},
        {head + "publisher = Vendor\n", {"m.toml:2: the value is no text", "needs quotes"}},
        {head + "flags = [\"automatic\"\n", {"m.toml:2: a list [...] is not closed"}},
        {head + "publisher = \"Vendor\" Inc\n", {"m.toml:2: something follows the value ('I')"}},
        // Names a few letters off a known one get it suggested.
        {head + "flags = [\"uninstall_suport\"]\n", {"unknown option \"uninstall_suport\"; did you mean uninstall_support?"}},
        {head + one + "kind = \"fnt\"\n", {"unknown kind \"fnt\"", "; did you mean font?"}},
        {head + one + "shortcuts = [\"destkop\"]\n", {"; did you mean desktop?"}},
        // Every character the code page lacks, in one message, each placed
        // in the text it was found in, not in the manifest whose line leads.
        {head + "welcome = \"\xE2\x86\x92 and \xE2\x98\x83\"\n",
         {"m.toml:2: welcome: the characters U+2192 \"\xE2\x86\x92\" (column 1 of the text) and U+2603 "
          "\"\xE2\x98\x83\" (column 7 of the text) have"}},
        {head + "welcome = \"\"\"\nfirst\nthen \xE2\x86\x92\"\"\"\n",
         {"m.toml:2: welcome: the character U+2192 \"\xE2\x86\x92\" (line 2 of the text, column 6) has"}},
        {head + "[[file]]\nsource = \"a.txt\"\nname = \"x\xE2\x86\x92.txt\"\n",
         {"m.toml:4: name: the character U+2192 \"\xE2\x86\x92\" (column 2 of the text) has"}},
    };
    for (const Case& c : cases) {
        // The whole message is kept so that a missing fragment is reported beside the full text
        // that lacked it.
        std::string message = error_of(c.text);
        for (const std::string& part : c.message)
            EXPECT_NE(message.find(part), std::string::npos) << "expected \"" << part << "\" in: " << message;
    }
}

// A font is told by its first bytes: the TrueType and OpenType signatures,
// a collection, or a .fon program; anything else given kind = "font" is
// warned of, and still builds.
TEST_F(Manifests, AFontThatIsNoFontIsWarnedOf) {
    struct Case {
        std::string start;
        bool font;
    };
    // Strings holding NUL bytes need an explicit length, or they would end at the first NUL. A
    // three-byte start that stops short of the four-byte signature, an empty file, and a web-font
    // start are each expected to draw a warning.
    const Case cases[] = {
        {std::string("\0\1\0\0", 4) + "glyphs", true},
        {"OTTOglyphs", true},
        {"trueglyphs", true},
        {"ttcfglyphs", true},
        {"MZ\x90\0bitmap fonts", true},
        {"Not a font.\n", false},
        {std::string("\0\1\0", 3), false},
        {"", false},
        {"wOFFweb font", false},
    };
    for (const Case& c : cases) {
        write("f.ttf", c.start);
        Manifest manifest = load("product_name = \"Demo\"\ndate = 2024-06-01\n"
                                 "[[file]]\nsource = \"f.ttf\"\nkind = \"font\"\n");
        // A font that looks wrong does not stop the load. The warning is only collected by
        // manifest_warnings, which returns an empty list when nothing is amiss.
        std::vector<std::string> warnings = manifest_warnings(manifest);
        EXPECT_EQ(warnings.empty(), c.font) << c.start;
        if (!c.font && !warnings.empty()) {
            EXPECT_NE(warnings[0].find("file #1 (f.ttf): kind = \"font\", but f.ttf begins like no font"),
                      std::string::npos)
                << warnings[0];
        }
    }
    // A program with the same bytes is no concern.
    write("f.ttf", "Not a font.\n");
    // The same bytes draw no warning without kind = "font", because only files declared as fonts
    // are checked.
    EXPECT_TRUE(manifest_warnings(load("product_name = \"Demo\"\ndate = 2024-06-01\n[[file]]\nsource = \"f.ttf\"\n"))
                    .empty());
}

TEST_F(Manifests, FilesBeyondTheFormatsSizesAreRefusedBeforeReading) {
    write("small.txt", "small");
    // A sparse file just over the largest size a record can give.
    write("huge.bin", "");
    // truncate extends the empty file to 0x80000000 bytes without writing them, so the file costs
    // little disk. The error is expected at once, from the size alone.
    ASSERT_EQ(truncate(path("huge.bin").c_str(), 0x80000000LL), 0);
    std::string message = error_of("product_name = \"Demo\"\n[[file]]\nsource = \"small.txt\"\n"
                                   "[[file]]\nsource = \"huge.bin\"\n");
    // The message names the second file, showing that small.txt before it was accepted and that
    // counting starts at 1.
    EXPECT_NE(message.find("file #2 (huge.bin)"), std::string::npos) << message;
    EXPECT_NE(message.find("larger than a file of an installer can be"), std::string::npos) << message;

    ManifestOptions tight;
    // The first two entries stay within 160 and the third takes the payload past it. The third
    // reuses small.txt's source under another name and is still counted, so the message names file
    // #3.
    tight.payload_limit = 160;
    write("b.txt", std::string(30, 'b'));
    message = error_of("product_name = \"Demo\"\n[[file]]\nsource = \"small.txt\"\n[[file]]\nsource = \"b.txt\"\n"
                       "[[file]]\nsource = \"small.txt\"\nname = \"again.txt\"\n",
                       tight);
    EXPECT_NE(message.find("file #3 (small.txt)"), std::string::npos) << message;
    EXPECT_NE(message.find("makes the payload larger"), std::string::npos) << message;
}

TEST(ArchiveNames, RefuseWhatWouldLeaveTheBaseDirectory) {
    struct Case {
        const char* name;
        bool accepted;
    };
    // Examples traced by their expected results: ".." is refused only as a whole component, so
    // "a..b.txt" and "..x\\a" pass. A component ending in a dot or blank is refused ("a.\\b", "a
    // \\b"), as are empty components ("a\\\\b", "a\\"), drives, roots and ':'. Device names are
    // refused in any case and with an extension ("Com1.log", "sub\\nul.txt"), while "COM10" and
    // "console" pass.
    const Case cases[] = {
        {"a.txt", true},       {"sub\\a.txt", true},  {"a..b.txt", true},   {"", false},
        {"docs\\notes.txt", true}, {"bin\\startup.txt", true}, {"lib\\common.txt", true},
        {"...", false},        {"..x\\a", true},     {"a.\\b", false},   {"a \\b", false},
        {"a\\..", false},      {"a\\..\\", false},
        {"..", false},         {"a\\..\\b", false},   {"\\a", false},       {"C:\\a", false},
        {"C:a", false},        {"a\\\\b", false},     {"a\\", false},       {".\\a", false},
        {"a:b", false},        {"a\tb", false},
        // Windows drops a trailing dot or blank, and opens a device for these.
        {"CON", false},        {"sub\\nul.txt", false}, {"Com1.log", false}, {"COM10", true},  {"console", true},
    };
    // name_problem returns an empty text for an accepted name and a description otherwise.
    for (const Case& c : cases) EXPECT_EQ(name_problem(c.name).empty(), c.accepted) << "\"" << c.name << "\"";
}

}  // namespace

TEST_F(Manifests, ThePayloadIsCompressedUnlessTheManifestSaysNot) {
    struct Case {
        const char* lines;
        bool compressed;
    };
    // Without a compress key the payload is compressed. Only compress = false clears the flag, and
    // naming compressed_payload in flags also sets it.
    const Case cases[] = {
        {"", true},
        {"compress = true\n", true},
        {"compress = false\n", false},
        {"flags = [\"compressed_payload\"]\n", true},
    };
    for (const Case& c : cases) {
        Manifest manifest = load(std::string("product_name = \"Demo\"\n") + c.lines);
        EXPECT_EQ((manifest.header.flags & header_flag::compressed_payload) != 0, c.compressed) << c.lines;
    }
    // compress = false together with compressed_payload in flags contradicts itself and is refused
    // rather than resolved one way.
    EXPECT_NE(error_of("product_name = \"Demo\"\ncompress = false\nflags = [\"compressed_payload\"]\n")
                  .find("compress: false, but flags name compressed_payload"),
              std::string::npos);
    // compress takes only a TOML boolean; a quoted "no" is refused.
    EXPECT_NE(error_of("product_name = \"Demo\"\ncompress = \"no\"\n").find("compress: is true or false"),
              std::string::npos);
}

TEST_F(Manifests, TheArchitectureIsX86OrX8664AndAWrongOneNamesTheNearest) {
    struct Case {
        const char* line;
        // nullopt stands for a manifest that names no architecture.
        std::optional<Architecture> architecture;
    };
    const Case accepted[] = {
        {"", std::nullopt},
        {"architecture = \"x86\"\n", Architecture::x86},
        {"architecture = \"x86-64\"\n", Architecture::x86_64},
    };
    for (const Case& c : accepted)
        EXPECT_EQ(load(std::string("product_name = \"Demo\"\n") + c.line).architecture, c.architecture) << c.line;
    struct Refused {
        const char* value;
        const char* message;
    };
    // The first entry gives a full message as a worked example. Near misses in spelling or case
    // draw the nearest of the two names; "arm64" is far from both and, as the check below
    // confirms, draws no suggestion. A bare number is refused before its value is judged.
    const Refused refused[] = {
        {"\"x64\"", "m.toml:2: architecture: \"x64\" is not an architecture (they are x86 and x86-64); did you mean x86-64?"},
        {"\"AMD64\"", "did you mean x86-64?"},
        {"\"x86_64\"", "did you mean x86-64?"},
        {"\"x68-64\"", "did you mean x86-64?"},
        {"\"i686\"", "did you mean x86?"},
        {"\"X86\"", "did you mean x86?"},
        {"\"arm64\"", "\"arm64\" is not an architecture (they are x86 and x86-64)"},
        {"64", "m.toml:2: architecture: must be a text"},
    };
    for (const Refused& c : refused) {
        std::string message = error_of(std::string("product_name = \"Demo\"\narchitecture = ") + c.value + "\n");
        EXPECT_NE(message.find(c.message), std::string::npos) << c.value << ": " << message;
    }
    EXPECT_EQ(error_of("product_name = \"Demo\"\narchitecture = \"arm64\"\n").find("did you mean"),
              std::string::npos);
    // An unknown key close to a known one draws the same kind of suggestion as a value does.
    EXPECT_NE(error_of("product_name = \"Demo\"\narchitectur = \"x86\"\n").find("did you mean architecture?"),
              std::string::npos);
}

// The machine field of a program's file header, at the offset its DOS
// header gives; the optional header's magic says nothing of the machine.
TEST(Architectures, AreReadFromTheProgramsMachineField) {
    struct Case {
        const char* what;
        unsigned machine;
        std::optional<Architecture> architecture;
        const char* summary;
    };
    const Case cases[] = {
        {"i386", 0x14C, Architecture::x86, "x86 (32-bit; runs on 32- and 64-bit Windows)"},
        {"amd64", 0x8664, Architecture::x86_64, "x86-64 (64-bit Windows only)"},
        {"arm64", 0xAA64, std::nullopt, "another machine (0xAA64)"},
    };
    for (const Case& c : cases) {
        // test_stub's DOS header puts the PE signature at 0x40, so the two-byte machine field
        // follows at 0x44. It is written low byte first, as the format is little-endian.
        Bytes program = test_stub().bytes;
        program[0x44] = static_cast<u8>(c.machine);
        program[0x45] = static_cast<u8>(c.machine >> 8);
        EXPECT_EQ(program_architecture(program), c.architecture) << c.what;
        EXPECT_EQ(program_machine(program), c.machine) << c.what;
        EXPECT_EQ(architecture_summary(program), c.summary) << c.what;
        // Moved behind a longer DOS stub, the header is found where the offset says.
        Bytes moved = program;
        // Inserting 64 zero bytes at 0x40 pushes the header to 0x80. Only the low byte of the
        // offset at 0x3C is rewritten, since its upper bytes are already zero in the stub.
        moved.insert(moved.begin() + 0x40, 0x40, 0);
        moved[0x3C] = 0x80;
        EXPECT_EQ(program_architecture(moved), c.architecture) << c.what << " moved";
    }
    Bytes no_program = test_stub().bytes;
    // Spoiling the first byte of the "PE\0\0" signature makes the data no program, so no
    // architecture is read.
    no_program[0x40] = 'X';
    EXPECT_EQ(program_architecture(no_program), std::nullopt);
    // 0x20 bytes end before the offset field at 0x3C, so no machine can be read and 0 comes back.
    EXPECT_EQ(program_machine(Bytes(0x20, 0)), 0u);
    Bytes cut = test_stub().bytes;
    cut[0x3C] = 0xFF;  // beyond the end
    EXPECT_EQ(program_machine(cut), 0u);
}

// The tool converts by its own table; the C library's converter, which knows
// the code page independently, is the judge of every byte and of every
// character up to U+2FFF (the code page's last character is U+2122).
std::string converted_by_library(const char* to, const char* from, const std::string& text, bool& ok) {
    // The output has room for four bytes per input byte, plus slack, which covers any conversion
    // made here. ok is false when iconv stops, for example at a character the target code page
    // lacks. The output then holds whatever was converted before the stop.
    iconv_t converter = iconv_open(to, from);
    std::string in = text, out(text.size() * 4 + 4, '\0');
    char* in_bytes = in.data();
    char* out_bytes = out.data();
    size_t in_left = in.size(), out_left = out.size();
    ok = iconv(converter, &in_bytes, &in_left, &out_bytes, &out_left) != static_cast<size_t>(-1);
    iconv_close(converter);
    // out_left is the room iconv left unused, so this shrinks out to the bytes actually written.
    out.resize(out.size() - out_left);
    return out;
}

TEST(CodePage, AgreesWithTheCLibraryOnEveryByteAndCharacter) {
    // Byte 0 is left out, and every other byte is checked for both directions of conversion.
    for (int byte = 1; byte < 256; ++byte) {
        std::string ansi(1, static_cast<char>(byte)), ours, back;
        bool library_ok = false;
        std::string library = converted_by_library("UTF-8", "WINDOWS-1252", ansi, library_ok);
        bool defined = from_ansi(ansi, ours);
        // glibc maps the five undefined bytes to C1 controls; Windows has no
        // character there, so the tool refuses them.
        bool undefined = byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        EXPECT_EQ(defined, !undefined) << byte;
        if (!defined) continue;
        EXPECT_TRUE(library_ok) << byte;
        EXPECT_EQ(ours, library) << byte;
        // Each defined byte must also convert back from UTF-8 to itself.
        ASSERT_TRUE(to_ansi(ours, back)) << byte;
        EXPECT_EQ(back, ansi) << byte;
    }
    // Each code point is built as UTF-32LE: its low two bytes, then two zeros, which suffices
    // because every code here is below 0x3000. iconv turns it into UTF-8. to_ansi must then
    // succeed exactly when iconv can reach Windows-1252, and with the same bytes.
    for (unsigned code = 0x80; code < 0x3000; ++code) {
        if (code >= 0x80 && code < 0xA0) continue;  // C1 controls, judged above
        bool library_ok = false;
        std::string utf32{static_cast<char>(code), static_cast<char>(code >> 8), 0, 0};
        std::string utf8 = converted_by_library("UTF-8", "UTF-32LE", utf32, library_ok);
        ASSERT_TRUE(library_ok) << std::hex << code;
        std::string library = converted_by_library("WINDOWS-1252", "UTF-8", utf8, library_ok);
        std::string ours;
        EXPECT_EQ(to_ansi(utf8, ours), library_ok) << std::hex << code;
        if (library_ok) EXPECT_EQ(ours, library) << std::hex << code;
    }
    std::string ignored;
    // Malformed UTF-8 is refused: a lead byte with no continuation, an overlong two-byte form, and
    // an encoded surrogate (U+D800).
    EXPECT_FALSE(to_ansi("\xC3", ignored)) << "a cut sequence";
    EXPECT_FALSE(to_ansi("\xC0\xA9", ignored)) << "an overlong form";
    EXPECT_FALSE(to_ansi("\xED\xA0\x80", ignored)) << "a surrogate";
}

// What `sea` prints of an installer's texts: control characters and the
// code page's undefined bytes escaped, so that no text steers the terminal;
// the rest in UTF-8.
TEST(CodePage, TextsAreShownWithoutAnythingThatSteersATerminal) {
    struct Case {
        std::string ansi;
        bool multiline;
        std::string shown;
    };
    const Case cases[] = {
        {"Caf\xE9 \x80 \x99", false, "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x84\xA2"},
        {"\x1B[2J\x1B]0;title\x07", false, "\\x1B[2J\\x1B]0;title\\x07"},
        {"a\x7F" "b", false, "a\\x7Fb"},
        {std::string("nul\0end", 7), false, "nul\\x00end"},
        // The five bytes the code page leaves undefined, 0x9D among them (OSC
        // to a terminal that reads 8-bit controls).
        {"\x81\x8D\x8F\x90\x9D", false, "\\x81\\x8D\\x8F\\x90\\x9D"},
        {"one\r\ntwo\tthree", false, "one\\x0D\\x0Atwo\\x09three"},
        {"one\r\ntwo\tthree\x1B[1m", true, "one\r\ntwo\tthree\\x1B[1m"},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_text(c.ansi, c.multiline), c.shown) << c.shown;

    const Case utf8_cases[] = {
        {"Caf\xC3\xA9 \xE2\x82\xAC", false, "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"\x1B[31mred\x07", false, "\\x1B[31mred\\x07"},
        // U+009B is CSI, U+0090 DCS: C1 controls in UTF-8.
        {"\xC2\x9B" "2J \xC2\x90", false, "\\u009B2J \\u0090"},
        {"cut \xC3 and \xFF", false, "cut \\xC3 and \\xFF"},
        {"a\nb", false, "a\\x0Ab"},
        {"a\nb", true, "a\nb"},
    };
    for (const Case& c : utf8_cases) EXPECT_EQ(shown_utf8(c.ansi, c.multiline), c.shown) << c.shown;
}

// A certificate's subject or a host's name may hold characters that print
// nothing and turn or hide the text around them: "Evil\u202Egpj.exe" reads
// as "Evilexe.jpg". Each is written \uNNNN; its neighbours, which print as
// themselves, stay.
// What sea try hands the robot to start: a name in any script reaches the
// wide start whole, where Windows-1252 bytes would name no file.
TEST(CodePage, NamesAreSpelledForTheRobotsWideStart) {
    const struct {
        const char* utf8;
        const char* spelled;
    } cases[] = {
        {"C:\\\\sea-try\\\\setup.exe /a", "C:\\\\sea-try\\\\setup.exe /a"},
        {"D\xC3\xA9mo", "D\\u00E9mo"},
        {"setup\xEF\xBC\x82 \xEF\xBC\x8F" "a", "setup\\uFF02 \\uFF0Fa"},
        {"\xF0\x9F\x98\x80.exe", "\\uD83D\\uDE00.exe"},
    };
    for (const auto& c : cases) {
        std::string spelled;
        EXPECT_TRUE(to_robot_wide(c.utf8, spelled)) << c.spelled;
        EXPECT_EQ(spelled, c.spelled);
    }
    // Input that is not valid UTF-8 makes to_robot_wide return false and leaves its output
    // untouched, which the preset "left" shows.
    std::string spelled = "left";
    EXPECT_FALSE(to_robot_wide("a\xC3(", spelled));
    EXPECT_EQ(spelled, "left");
}

TEST(CodePage, CharactersThatReorderOrHideTextAreShownEscaped) {
    const unsigned long escaped[] = {0x061C, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x2028, 0x2029,
                                     0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2060, 0x2064, 0x2066,
                                     0x2067, 0x2068, 0x2069, 0x206F, 0xFEFF};
    for (unsigned long code : escaped) {
        std::string text = "a";
        append_utf8(text, code);
        char expected[16];
        snprintf(expected, sizeof expected, "a\\u%04lXb", code);
        EXPECT_EQ(shown_utf8(text + "b"), expected) << std::hex << code;
    }
    // Spaces, dashes, a superscript and Arabic letters beside those ranges.
    const unsigned long kept[] = {0x061B, 0x0627, 0x200A, 0x2010, 0x2027, 0x202F, 0x205F, 0x2070, 0xFEFC, 0xFF01};
    for (unsigned long code : kept) {
        std::string text;
        append_utf8(text, code);
        EXPECT_EQ(shown_utf8(text), text) << std::hex << code;
    }
    const struct {
        const char* name;
        const char* shown;
    } names[] = {
        {"SEA Test Signer", "SEA Test Signer"},
        {"Caf\xC3\xA9 M\xC3\xBCller \xC3\x85ngstr\xC3\xB6m \xE2\x82\xAC",
         "Caf\xC3\xA9 M\xC3\xBCller \xC3\x85ngstr\xC3\xB6m \xE2\x82\xAC"},
        // An override, an isolate, a zero-width joiner, a control and an
        // accent in one name: each escaped where it stands, the rest kept.
        {"/CN=Caf\xC3\xA9 \xE2\x80\xAE" "redlof\xE2\x81\xA6x\xE2\x80\x8D\x1B[2J",
         "/CN=Caf\xC3\xA9 \\u202Eredlof\\u2066x\\u200D\\x1B[2J"},
    };
    // A whole subject is checked so that escaping one character leaves the characters on either
    // side of it unchanged.
    for (const auto& n : names) EXPECT_EQ(shown_utf8(n.name), n.shown) << n.shown;
}
