// Comparing installers as `sea diff` does: each kind of difference found on
// its own and nothing else with it, packing that never makes two installers
// differ, files matched by name as Windows sees names, texts shown as
// unified diffs that turn one text into the other, the digest behind
// "content", and the refusals that name the installer at fault.
#include "builder_fixtures.h"

#include "builder/diff.h"
#include "builder/sha256.h"
#include "builder/text_diff.h"

#include <stdlib.h>

namespace {

// The lines of a text, each with CR LF (the last one without, when open).
std::string crlf_text(const std::vector<std::string>& lines, bool open_end = false) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (open_end && i + 1 == lines.size() ? "" : "\r\n");
    return text;
}

// Applies a unified diff to before the way patch does, checking every
// context and removed line against before; empty when a hunk does not fit.
std::string apply_diff(const std::string& before, const TextDiff& diff, bool& fits) {
    std::vector<TextLine> lines = split_text_lines(before);
    std::vector<TextLine> out;
    size_t next = 0;
    fits = true;
    for (size_t k = 0; k < diff.lines.size(); ++k) {
        const std::string& line = diff.lines[k];
        bool open = k + 1 < diff.lines.size() && diff.lines[k + 1] == "\\ No line end";
        if (line.compare(0, 3, "@@ ") == 0) {
            long first = strtol(line.c_str() + 4, nullptr, 10);
            size_t comma = line.find(',');
            bool empty = comma != std::string::npos && comma < line.find(" +") && line[comma + 1] == '0';
            size_t start = static_cast<size_t>(empty ? first : first - 1);
            while (next < start && next < lines.size()) out.push_back(lines[next++]);
            continue;
        }
        if (line == "\\ No line end") continue;
        TextLine text{line.substr(1), !open};
        if (line[0] == '+') {
            out.push_back(text);
            continue;
        }
        if (next >= lines.size() || !(lines[next] == text)) fits = false;
        if (line[0] == ' ') out.push_back(text);
        ++next;
    }
    while (next < lines.size()) out.push_back(lines[next++]);
    std::string text;
    for (const TextLine& line : out) text += line.text + (line.ended ? "\r\n" : "");
    return text;
}

TEST(TextDiffs, ShowEachChangeWithItsContextAndLineNumbers) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
        std::vector<std::string> lines;
    };
    std::vector<std::string> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back("line " + std::to_string(i));
    std::vector<std::string> changed_5 = ten, changed_1_and_10 = ten, changed_2_and_9 = ten;
    changed_5[4] = "line five";
    changed_1_and_10[0] = "first", changed_1_and_10[9] = "last";
    changed_2_and_9[1] = "second", changed_2_and_9[8] = "ninth";
    const Case cases[] = {
        {"equal texts", crlf_text(ten), crlf_text(ten), {}},
        {"one line in the middle", crlf_text(ten), crlf_text(changed_5),
         {"@@ -2,7 +2,7 @@", " line 2", " line 3", " line 4", "-line 5", "+line five", " line 6", " line 7",
          " line 8"}},
        {"changes far apart make two hunks", crlf_text(ten), crlf_text(changed_1_and_10),
         {"@@ -1,4 +1,4 @@", "-line 1", "+first", " line 2", " line 3", " line 4", "@@ -7,4 +7,4 @@", " line 7",
          " line 8", " line 9", "-line 10", "+last"}},
        {"changes whose context meets make one", crlf_text(ten), crlf_text(changed_2_and_9),
         {"@@ -1,10 +1,10 @@", " line 1", "-line 2", "+second", " line 3", " line 4", " line 5", " line 6",
          " line 7", " line 8", "-line 9", "+ninth", " line 10"}},
        {"a text where there was none", "", crlf_text({"echo one", "echo two"}),
         {"@@ -0,0 +1,2 @@", "+echo one", "+echo two"}},
        {"a last line that loses its line end", crlf_text({"a", "b"}), crlf_text({"a", "b"}, true),
         {"@@ -1,2 +1,2 @@", " a", "-b", "+b", "\\ No line end"}},
        {"a bare LF stays inside its line", crlf_text({"a", "b"}), "a\r\nb\n",
         {"@@ -1,2 +1,2 @@", " a", "-b", "+b\n", "\\ No line end"}},
    };
    for (const Case& c : cases) {
        TextDiff diff = unified_diff(c.before, c.after);
        EXPECT_EQ(diff.lines, c.lines) << c.what;
    }
}

// Texts longer than the table of common lines allows still give a diff that
// turns one into the other, only not the shortest one.
TEST(TextDiffs, TurnOneTextIntoTheOtherAtAnySize) {
    for (size_t count : {40u, 400u, 3000u}) {
        std::vector<std::string> a, b;
        unsigned seed = 12345;
        for (size_t i = 0; i < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            a.push_back("line " + std::to_string(i));
            if (seed % 7 == 0) continue;
            b.push_back(seed % 5 == 0 ? "changed " + std::to_string(i) : a.back());
            if (seed % 11 == 0) b.push_back("inserted " + std::to_string(i));
        }
        for (bool open : {false, true}) {
            std::string before = crlf_text(a), after = crlf_text(b, open);
            TextDiff diff = unified_diff(before, after);
            bool fits = false;
            EXPECT_EQ(apply_diff(before, diff, fits), after) << count << " lines";
            EXPECT_TRUE(fits) << count << " lines";
            size_t minus = 0, plus = 0;
            for (const std::string& line : diff.lines) minus += line[0] == '-', plus += line[0] == '+';
            EXPECT_EQ(diff.removed, minus);
            EXPECT_EQ(diff.added, plus);
        }
    }
}

TEST(Digests, AreSha256AcrossTheBlockBoundaries) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256_hex(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()), c.digest)
            << c.input.size() << " bytes";
    }
}

class Comparisons : public ScratchDirectory {
protected:
    void SetUp() override {
        ScratchDirectory::SetUp();
        write("files/tool.exe", "MZ" + std::string(4000, 't') + "tool");
        write("files/tool2.exe", "MZ" + std::string(4000, 't') + "TOOL");
        write("files/tool3.exe", "MZ" + std::string(4100, 't') + "tool");
        write("files/readme.txt", "Read this first.\r\n");
        write("files/lib.dll", "a shared library");
        write("files/extra.txt", "one more");
        // Bytes that do not compress, so that small disks split the payload.
        std::string noise;
        unsigned seed = 7;
        for (int i = 0; i < 3000; ++i) noise += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
        write("files/data.bin", noise);
    }

    // The product every case starts from.
    static std::string base_manifest() {
        return "product_name = \"Demo\"\nversion = \"1.0\"\nflags = [\"uninstall_support\"]\n"
               "date = 2024-06-01 12:00:00\n"
               "licence = \"Licence one.\\nLicence two.\\n\"\n"
               "batch_after = \"echo installed\"\n"
               "[[file]]\nsource = \"files/tool.exe\"\nshortcuts = [\"desktop\"]\nlabel = \"Tool\"\n"
               "[[file]]\nsource = \"files/readme.txt\"\n"
               "[[file]]\nsource = \"files/lib.dll\"\nkind = \"shared\"\n"
               "[[file]]\nsource = \"files/data.bin\"\n";
    }

    std::string build(const std::string& name, const std::string& manifest, const PackOptions& pack = PackOptions(),
                      const StubImage& stub = test_stub()) {
        std::string manifest_path = write(name + ".toml", manifest);
        std::string output = path(name + "/setup.exe");
        build_installer(load_manifest(manifest_path), stub, output, pack, ManifestOptions());
        return output;
    }

    Comparison compare(const std::string& a, const std::string& b) {
        return compare_installers(read_compared_installer(a), read_compared_installer(b));
    }

    static std::vector<const Difference*> installing(const Comparison& comparison) {
        std::vector<const Difference*> found;
        for (const Difference& difference : comparison.differences) {
            if (difference.section != DiffSection::packaging) found.push_back(&difference);
        }
        return found;
    }

    static bool packing_shows(const Comparison& comparison, const std::string& what) {
        for (const Difference& difference : comparison.differences) {
            if (difference.section == DiffSection::packaging && difference.subject == what) return true;
        }
        return false;
    }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(Comparisons, FindEachKindOfDifferenceAndNothingElse) {
    struct Case {
        const char* from;
        const char* to;
        DiffSection section;
        const char* brief;
    };
    const char* tool = "[[file]]\nsource = \"files/tool.exe\"\nshortcuts = [\"desktop\"]\nlabel = \"Tool\"\n";
    const char* readme = "[[file]]\nsource = \"files/readme.txt\"\n";
    const Case cases[] = {
        {"version = \"1.0\"", "version = \"1.1\"", DiffSection::settings, "setting version: \"1.0\" | \"1.1\""},
        {"product_name = \"Demo\"", "product_name = \"Demo\"\npublisher = \"Vendor\"", DiffSection::settings,
         "setting publisher: \"\" | \"Vendor\""},
        {"[\"uninstall_support\"]", "[\"uninstall_support\", \"always_log\"]", DiffSection::settings,
         "setting always_log: not set | set"},
        {"Licence two.", "Licence 2.\\nLicence three.", DiffSection::texts, "text licence: -1 +2 lines"},
        {"batch_after = \"echo installed\"", "batch_after = \"echo done\"", DiffSection::batches,
         "batch batch_after: -1 +1 lines"},
        {"batch_after = \"echo installed\"", "batch_after = \"echo installed\"\nuninstall_batch1 = \"echo bye\"",
         DiffSection::batches, "batch uninstall_batch1: -0 +1 lines"},
        {readme, "[[file]]\nsource = \"files/readme.txt\"\n[[file]]\nsource = \"files/extra.txt\"\n",
         DiffSection::files, "file added: extra.txt"},
        {readme, "", DiffSection::files, "file removed: readme.txt"},
        {"files/tool.exe", "files/tool2.exe\"\nname = \"tool.exe", DiffSection::files,
         "file changed: tool.exe (content)"},
        {"files/tool.exe", "files/tool3.exe\"\nname = \"tool.exe", DiffSection::files,
         "file changed: tool.exe (size, content)"},
        {"label = \"Tool\"", "label = \"Tool\"\ndate = 2020-01-02 03:04:05", DiffSection::files,
         "file changed: tool.exe (date)"},
        {"label = \"Tool\"", "label = \"Tool\"\nkind = \"startup\"", DiffSection::files,
         "file changed: tool.exe (kind)"},
        {"[\"desktop\"]", "[\"desktop\", \"start_menu\"]", DiffSection::files, "file changed: tool.exe (shortcuts)"},
        {"label = \"Tool\"", "label = \"The tool\"", DiffSection::files, "file changed: tool.exe (label)"},
        {readme, "[[file]]\nsource = \"files/readme.txt\"\nname = \"README.TXT\"\nlabel = \"readme\"\n",
         DiffSection::files, "file changed: README.TXT (name)"},
        {tool, "", DiffSection::files, "file removed: tool.exe"},
        {readme, "[[file]]\nsource = \"files/readme.txt\"\nkind = \"shared\"\n", DiffSection::files,
         "file changed: readme.txt (kind)"},
    };
    std::string base = build("base", base_manifest());
    int n = 0;
    for (const Case& c : cases) {
        std::string other = build("case" + std::to_string(++n), replaced(base_manifest(), c.from, c.to));
        Comparison comparison = compare(base, other);
        std::vector<const Difference*> found = installing(comparison);
        ASSERT_EQ(found.size(), 1u) << c.brief << "\n" << comparison_brief(comparison);
        EXPECT_EQ(found[0]->section, c.section) << c.brief;
        EXPECT_EQ(found[0]->brief, c.brief);
        EXPECT_TRUE(comparison.installs_differently());
    }
    // The same files in another order: the uninstall entry lists them so.
    std::string moved = build("moved", replaced(base_manifest(), tool, "") + tool);
    Comparison reordered = compare(base, moved);
    std::vector<const Difference*> found = installing(reordered);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->brief, "file order: the files they share are installed in another order");
}

TEST_F(Comparisons, PackingIsShownButNeverMakesThemDiffer) {
    std::string manifest = base_manifest();
    std::string base = build("base", manifest);
    PackOptions fast;
    fast.level = CompressionLevel::fast;
    PackOptions disks;
    disks.disk_size = 1500;
    StubImage other_stub = test_stub();
    other_stub.bytes[0x60] = 1;
    other_stub.modified += 3600;
    struct Case {
        const char* what;
        std::string installer;
        std::vector<const char*> shown;
    };
    const Case cases[] = {
        {"the fast level", build("fast", manifest, fast), {"stored payload"}},
        {"a split over disks", build("disks", manifest, disks), {"disk split"}},
        {"a plain payload", build("plain", "compress = false\n" + manifest), {"compression", "stored payload"}},
        {"another stub", build("stub", manifest, PackOptions(), other_stub), {"stub checksum", "stub date"}},
    };
    for (const Case& c : cases) {
        Comparison comparison = compare(base, c.installer);
        EXPECT_FALSE(comparison.installs_differently()) << c.what << "\n" << comparison_brief(comparison);
        for (const char* what : c.shown) EXPECT_TRUE(packing_shows(comparison, what)) << c.what << ": " << what;
        EXPECT_NE(comparison_report(comparison, "a", "b").find("only their packaging differs"), std::string::npos);
    }
    ASSERT_TRUE(std::filesystem::exists(path("disks/Disk3.SEA")));
}

// The architecture moves every file and key (Program Files or Program
// Files (x86), the registry's native view or the 32-bit one): a setting.
TEST_F(Comparisons, AnotherArchitectureIsASettingThatMakesThemDiffer) {
    auto stub_for = [](unsigned machine) {
        StubImage stub = test_stub();
        stub.bytes[0x44] = static_cast<u8>(machine);
        stub.bytes[0x45] = static_cast<u8>(machine >> 8);
        return stub;
    };
    std::string x86 = build("x86", base_manifest(), PackOptions(), stub_for(0x14C));
    std::string x64 = build("x64", base_manifest(), PackOptions(), stub_for(0x8664));
    Comparison comparison = compare(x86, x64);
    std::vector<const Difference*> found = installing(comparison);
    ASSERT_EQ(found.size(), 1u) << comparison_brief(comparison);
    EXPECT_EQ(found[0]->section, DiffSection::settings);
    EXPECT_EQ(found[0]->brief, "setting architecture: x86 | x86-64");
    EXPECT_TRUE(comparison.installs_differently());
    EXPECT_TRUE(compare(x86, build("x86-again", base_manifest(), PackOptions(), stub_for(0x14C)))
                    .differences.empty());
}

TEST_F(Comparisons, TwoBuildsOfOneManifestAreTheSame) {
    std::string a = build("a", base_manifest());
    std::string b = build("b", base_manifest());
    Comparison comparison = compare(a, b);
    EXPECT_TRUE(comparison.differences.empty()) << comparison_brief(comparison);
    EXPECT_EQ(comparison_brief(comparison), "");
    EXPECT_EQ(comparison_report(comparison, "a/setup.exe", "b/setup.exe"),
              "--- a/setup.exe\n+++ b/setup.exe\nThe installers install the same things, packed the same way.\n");
}

// A shared file listed twice counts twice: dropping one listing is a file
// removed, and the other still matches.
TEST_F(Comparisons, MatchTheNthListingOfANameWithTheNth) {
    std::string twice = base_manifest() + "[[file]]\nsource = \"files/lib.dll\"\nkind = \"shared\"\n";
    Comparison comparison = compare(build("twice", twice), build("once", base_manifest()));
    std::vector<const Difference*> found = installing(comparison);
    ASSERT_EQ(found.size(), 1u) << comparison_brief(comparison);
    EXPECT_EQ(found[0]->brief, "file removed: lib.dll");
}

// A program and a shared file of one name are two files in two folders:
// listed the other way round they are the same two files, in another order.
TEST_F(Comparisons, MatchAFileInItsOwnFolderBeforeAnotherKind) {
    std::string program = "[[file]]\nsource = \"files/lib.dll\"\n";
    std::string shared = "[[file]]\nsource = \"files/lib.dll\"\nkind = \"shared\"\n";
    std::string head = replaced(base_manifest(), shared, "");
    Comparison comparison = compare(build("a", head + program + shared), build("b", head + shared + program));
    std::vector<const Difference*> found = installing(comparison);
    ASSERT_EQ(found.size(), 1u) << comparison_brief(comparison);
    EXPECT_EQ(found[0]->subject, "order");
}

TEST_F(Comparisons, ReportSectionsSideBySideAndAsUnifiedDiffs) {
    std::string changed = replaced(replaced(base_manifest(), "version = \"1.0\"", "version = \"1.1\""),
                                   "Licence two.", "Licence 2.");
    changed = replaced(changed, "files/tool.exe", "files/tool3.exe\"\nname = \"tool.exe");
    std::string report = comparison_report(compare(build("a", base_manifest()), build("b", changed)), "a.exe", "b.exe");
    const char* expected[] = {
        "--- a.exe\n+++ b.exe\nSettings (1):\n  version  \"1.0\" | \"1.1\"\n",
        "Texts (1):\n  licence\n    @@ -1,2 +1,2 @@\n     Licence one.\n    -Licence two.\n    +Licence 2.\n",
        "Files (1):\n  ~ tool.exe\n      size     4006 bytes              | 4106 bytes\n"
        "      content  sha256 ",
        "\nPackaging, which does not change what is installed (",
        "  stored payload  ",
        "\nThe installers install different things.\n",
    };
    for (const char* part : expected) EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
    // The digest shown is the content's own, so that the packager can check a file with sha256sum.
    std::string content = "MZ" + std::string(4100, 't') + "tool";
    std::string digest = sha256_hex(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    EXPECT_NE(report.find("| sha256 " + digest.substr(0, 16) + "\n"), std::string::npos) << report;
}

TEST_F(Comparisons, RefusalsNameTheInstallerAtFault) {
    PackOptions disks;
    disks.disk_size = 1500;
    std::string split = build("split", base_manifest(), disks);
    std::filesystem::remove(path("split/Disk2.SEA"));
    std::string text = write("notes.txt", "not an installer");
    struct Case {
        std::string installer;
        std::string message;
    };
    const Case cases[] = {
        {split, split + ": Disk2.SEA is missing: the installer would ask for disk #2"},
        {text, text + ": not an installer: not a Windows program"},
        {path("absent.exe"), path("absent.exe") + ": cannot read " + path("absent.exe")},
    };
    for (const Case& c : cases) {
        try {
            read_compared_installer(c.installer);
            ADD_FAILURE() << c.installer << " was read";
        } catch (const ArchiveProblem& problem) {
            EXPECT_EQ(problem.what(), c.message);
        }
    }
}

}  // namespace
