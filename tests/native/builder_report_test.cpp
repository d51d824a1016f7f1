// The report page of `sea try --report`: what a product puts in its names
// cannot become markup, every section is there under its id whatever the
// try reached, a leftover is marked as one, the pictures are inside the
// page, and a path that cannot be written is refused before anything runs.
#include "builder/report.h"

#include "builder_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The part of the page from the section's opening tag to its end.
std::string section_of(const std::string& html, const std::string& id) {
    size_t start = html.find("<section id=\"" + id + "\"");
    if (start == std::string::npos) return "";
    size_t end = html.find("</section>", start);
    return html.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

const char* const every_id[] = {"verdict", "notes", "installer", "uninstaller", "pictures", "added",
                                "fonts",   "kept",  "left",      "lost",        "info"};

// A try that ran to its end, leaving behind what left holds.
TryPage whole_try(const std::vector<PageEntry>& left) {
    TryPage page("leaky/setup.exe", "");
    page.note("Installing leaky/setup.exe in a fresh Wine prefix (automatic mode)");
    page.transcript("installer", "The installer", {"exit 0"}, true);
    page.changes("added", "The installation added", {{'+', "C:\\Program Files\\Leaky\\tool.exe  (13 bytes)"}});
    page.note("Uninstalling with: \"C:\\Program Files\\Leaky\\Uninstall.EXE\" /a /u:\"Leaky\"");
    page.transcript("uninstaller", "The uninstaller", {"exit 0"}, true);
    page.changes("kept", "Kept on purpose", {{'+', "[HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs]"}});
    if (!left.empty()) page.changes("left", "The uninstallation left behind", left);
    page.info("product name       \"Leaky\"\n");
    return page;
}

TEST(ReportText, IsEscapedSoThatNoTextBecomesMarkup) {
    struct Case {
        std::string text, html;
    } cases[] = {
        {"plain text", "plain text"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"\"quoted\" and 'single'", "&quot;quoted&quot; and &#39;single&#39;"},
        {"&amp;", "&amp;amp;"},
        {"Caf\xc3\xa9 Zo\xc3\xa9", "Caf\xc3\xa9 Zo\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(html_text(c.text), c.html) << c.text;
}

TEST(ReportText, FromTheProductReachesThePageOnlyEscaped) {
    const std::string hostile = "<img src=x onerror=alert(1)>\"'&";
    TryPage page("se<t>up.exe", "");
    page.note(hostile);
    page.transcript("installer", "The installer", {"window \"" + hostile + "\""}, false);
    page.changes("added", "The installation added", {{'+', "C:\\" + hostile}});
    page.info("product name       \"" + hostile + "\"\n");
    std::string html = page.html(1);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("se<t>up"), std::string::npos);
    EXPECT_NE(html.find("se&lt;t&gt;up.exe"), std::string::npos);
    // The note, the transcript, the entry, the info, and the last message as
    // the verdict's reason: each escaped.
    EXPECT_EQ(count_of(html, "&lt;img src=x onerror=alert(1)&gt;&quot;&#39;&amp;"), 4u) << html;
    EXPECT_EQ(html.compare(0, 15, "<!DOCTYPE html>"), 0);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
}

TEST(ReportPage, HasEverySectionOnceWithItsIdAndNothingFromOutside) {
    std::string html = whole_try({}).html(0);
    for (const char* id : every_id)
        EXPECT_EQ(count_of(html, std::string("<section id=\"") + id + "\""), 1u) << id;
    // Self-contained: nothing is fetched, from the network or a file.
    for (const char* outside : {"http:", "https:", "file:", "<link", "<script", " src=\"/", "url("})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    std::string verdict = section_of(html, "verdict");
    EXPECT_NE(verdict.find("class=\"passed\" data-status=\"0\""), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("Exit status 0: the uninstallation left nothing behind"), std::string::npos);
    // The lists that the run reached and found empty say so, with a count.
    EXPECT_NE(section_of(html, "left").find("The uninstallation left behind (0)</h2>\n<p>Nothing.</p>"),
              std::string::npos);
    EXPECT_NE(section_of(html, "fonts").find("<p>Nothing.</p>"), std::string::npos);
    EXPECT_NE(section_of(html, "kept").find("SharedDLLs]</li>"), std::string::npos);
    EXPECT_NE(section_of(html, "info").find("<pre>product name       &quot;Leaky&quot;\n</pre>"), std::string::npos);
    EXPECT_NE(section_of(html, "pictures").find("None were taken"), std::string::npos);
}

TEST(ReportPage, MarksALeftoverAsOneAndNamesItInTheVerdict) {
    std::string html = whole_try({{'+', "C:\\leak.txt  (14 bytes, 2026-12-12 17:45:49)"}}).html(1);
    std::string left = section_of(html, "left");
    EXPECT_NE(left.find("class=\"changes found\""), std::string::npos) << left;
    EXPECT_NE(left.find("<h2>The uninstallation left behind (1)</h2>"), std::string::npos) << left;
    EXPECT_NE(left.find("<li class=\"left added\">+ C:\\leak.txt  (14 bytes, 2026-12-12 17:45:49)</li>"),
              std::string::npos)
        << left;
    // Kept on purpose is listed, but is no fault.
    EXPECT_EQ(section_of(html, "kept").find("found"), std::string::npos);
    std::string verdict = section_of(html, "verdict");
    EXPECT_NE(verdict.find("class=\"failed\" data-status=\"1\""), std::string::npos);
    EXPECT_NE(verdict.find("<li>The uninstallation left behind 1 entry that it should have removed.</li>"),
              std::string::npos)
        << verdict;
}

TEST(ReportPage, AFailedTryGivesItsReasonAndTheStepsItDidNotReach) {
    struct Case {
        const char* what;
        std::function<void(TryPage&)> run;
        std::string reason;
    } cases[] = {
        {"no uninstaller registered",
         [](TryPage& page) {
             page.transcript("installer", "The installer", {"exit 0"}, true);
             page.changes("added", "The installation added", {{'+', "C:\\Program Files\\Plain\\tool.exe"}});
             page.note("The installation registered no uninstaller (the manifest's flags lack uninstall_support), "
                       "so all it added stays.");
         },
         "The installation registered no uninstaller (the manifest&#39;s flags lack uninstall_support), so all it "
         "added stays."},
        {"a cancelled installation",
         [](TryPage& page) {
             page.transcript("installer", "The installer", {"window \"Setup\"", "error no box came"}, false);
             page.note("The installation did not end as the script expects; nothing is uninstalled.");
         },
         "The installer did not end as its script expects."},
        {"an error before Wine ran", [](TryPage& page) { page.failure("Wine could not be started for a bare program"); },
         "Wine could not be started for a bare program"},
    };
    for (const Case& c : cases) {
        TryPage page("setup.exe", "pictures");
        c.run(page);
        std::string html = page.html(1);
        EXPECT_NE(section_of(html, "verdict").find("<li>" + c.reason + "</li>"), std::string::npos)
            << c.what << "\n" << section_of(html, "verdict");
        for (const char* id : every_id)
            EXPECT_EQ(count_of(html, std::string("<section id=\"") + id + "\""), 1u) << c.what << ": " << id;
        EXPECT_NE(section_of(html, "uninstaller").find("Not run: the try ended before it."), std::string::npos)
            << c.what;
        for (const char* id : {"kept", "left", "lost"})
            EXPECT_NE(section_of(html, id).find("Not reached"), std::string::npos) << c.what << ": " << id;
    }
}

TEST(ReportPage, PutsListsOfItsOwnBeforeTheKnownOnesAndEachKnownOneInItsPlace) {
    TryPage page("new/setup.exe", "");
    page.transcript("old-installer", "The old installer", {"exit 0"}, true);
    page.changes(page_id("What OLD added"), "What OLD added", {{'+', "C:\\Program Files\\P\\old.txt"}});
    page.transcript("installer", "The installer", {"exit 0"}, true);
    page.changes("added", "The installation added", {});
    page.transcript("uninstaller", "The uninstaller", {"exit 0"}, true);
    page.changes("left", "The uninstallation left behind", {});
    std::string html = page.html(0);
    std::vector<size_t> at;
    for (const char* id : {"old-installer", "installer", "uninstaller", "what-old-added", "added", "fonts", "kept",
                           "left", "lost"}) {
        at.push_back(html.find(std::string("<section id=\"") + id + "\""));
        EXPECT_NE(at.back(), std::string::npos) << id;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << html;
}

// An upgrade's page has the old and the new installer and the upgrade's
// lists in place of one installer's.
const char* const upgrade_ids[] = {"verdict",          "notes",           "old-installer",    "new-installer",
                                   "uninstaller",      "pictures",        "old-added",        "upgrade-replaced",
                                   "upgrade-added",    "upgrade-removed", "upgrade-left",     "upgrade-registry",
                                   "upgrade-counts",   "fonts",           "kept",             "left",
                                   "lost",             "info"};

TryPage whole_upgrade() {
    TryPage page("new/setup.exe", "", true);
    page.transcript("old-installer", "The old installer", {"exit 0"}, true);
    page.changes("old-added", "The old installation added", {{'+', "C:\\Program Files\\P\\old.txt"}});
    page.transcript("new-installer", "The new installer", {"exit 0"}, true);
    for (const char* id : {"upgrade-replaced", "upgrade-added", "upgrade-removed", "upgrade-left",
                           "upgrade-registry", "upgrade-counts"})
        page.changes(id, id, {});
    page.changes("upgrade-dropped", "Left by the upgrade, no longer shipped",
                 {{'=', "C:\\Program Files\\P\\old.txt  (3 bytes)"}});
    page.transcript("uninstaller", "The uninstaller", {"exit 0"}, true);
    return page;
}

TEST(ReportPage, AnUpgradeShowsItsOwnSectionsAndNoneThatItDoesNotUseAsNotRun) {
    std::string html = whole_upgrade().html(0);
    for (const char* id : upgrade_ids)
        EXPECT_EQ(count_of(html, std::string("<section id=\"") + id + "\""), 1u) << id;
    for (const char* id : {"installer", "added"})
        EXPECT_EQ(html.find(std::string("<section id=\"") + id + "\""), std::string::npos) << id;
    EXPECT_EQ(html.find("Not run"), std::string::npos) << html;
    EXPECT_EQ(html.find("Not reached"), std::string::npos) << html;
    std::vector<size_t> at;
    for (const char* id : {"old-added", "upgrade-counts", "upgrade-dropped", "fonts", "kept", "left", "lost"})
        at.push_back(html.find(std::string("<section id=\"") + id + "\""));
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << html;
}

TEST(ReportPage, AnUpgradeThatEndedEarlyShowsWhatItDidNotReach) {
    TryPage page("new/setup.exe", "", true);
    page.transcript("old-installer", "The old installer", {"error no box came"}, false);
    page.changes("old-added", "The old installation added", {});
    std::string html = page.html(1);
    for (const char* id : upgrade_ids)
        EXPECT_EQ(count_of(html, std::string("<section id=\"") + id + "\""), 1u) << id;
    for (const char* id : {"new-installer", "uninstaller"})
        EXPECT_NE(section_of(html, id).find("Not run: the try ended before it."), std::string::npos) << id;
    EXPECT_NE(section_of(html, "new-installer").find("<h2>The new installer</h2>"), std::string::npos);
    for (const char* id : {"upgrade-replaced", "upgrade-counts", "fonts", "kept", "left", "lost"})
        EXPECT_NE(section_of(html, id).find("Not reached"), std::string::npos) << id;
    EXPECT_EQ(section_of(html, "old-added").find("Not reached"), std::string::npos);
}

TEST(ReportPage, WarningsAreNamedInTheVerdictWithoutFailingIt) {
    TryPage page = whole_upgrade();
    page.warning("this is a downgrade: <1.0> is newer than 0.9.");
    page.warning("1 of the old installation's files stays.");
    std::string html = page.html(0);
    std::string verdict = section_of(html, "verdict");
    EXPECT_NE(verdict.find("class=\"passed warned\" data-status=\"0\""), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("Exit status 0"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("<p>2 warnings:</p>\n<ul class=\"warnings\">\n<li>this is a downgrade: &lt;1.0&gt; is "
                           "newer than 0.9.</li>\n<li>1 of the old installation&#39;s files stays.</li>\n</ul>"),
              std::string::npos)
        << verdict;
    std::string dropped = section_of(html, "upgrade-dropped");
    EXPECT_NE(dropped.find("class=\"changes warned\""), std::string::npos) << dropped;
    EXPECT_NE(dropped.find("<li class=\"upgrade-dropped same\">= C:\\Program Files\\P\\old.txt  (3 bytes)</li>"),
              std::string::npos)
        << dropped;
    // A failed try names its warnings after its reasons; a page without
    // warnings says nothing of them.
    std::string failed = section_of(page.html(1), "verdict");
    EXPECT_LT(failed.find("class=\"reasons\""), failed.find("<p>2 warnings:</p>")) << failed;
    std::string plain = section_of(whole_upgrade().html(0), "verdict");
    EXPECT_EQ(plain.find("warn"), std::string::npos) << plain;
}

TEST(ReportIds, AreMadeOfTheTitle) {
    struct Case {
        std::string title, id;
    } cases[] = {
        {"The installer", "installer"},
        {"The uninstaller", "uninstaller"},
        {"The old installer", "old-installer"},
        {"What the upgrade changed (files, settings)", "what-the-upgrade-changed-files-settings"},
        {"Theme", "theme"},
        {"...", "section"},
    };
    for (const Case& c : cases) EXPECT_EQ(page_id(c.title), c.id) << c.title;
}

TEST(ReportBase64, IsRfc4648) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\x00\xfe", 3), "/wD+"},
    };
    for (const Case& c : cases) EXPECT_EQ(base64(c.bytes), c.text) << c.text;
}

class ReportFiles : public ScratchDirectory {};

TEST_F(ReportFiles, PicturesAreInsideThePageAsDataAndAMissingOneIsNamed) {
    std::string png = text_of(bytes_of(SEA_TEST_FIXTURES "/tiny.png"));
    ASSERT_FALSE(png.empty());
    write("pictures/01-Setup _1_.png", png);
    write("pictures/03-Broken.png", "not a png");
    TryPage page("setup.exe", path("pictures"));
    Picture shown;
    shown.number = 1;
    shown.title = "Setup <1>";
    shown.file = "01-Setup _1_.png";
    Picture misplaced;
    misplaced.number = 2;
    misplaced.title = "Browse for Folder";
    misplaced.problem = "Wine draws this window at 0,0 (10x10), not where it reports it";
    Picture broken;
    broken.number = 3;
    broken.title = "Broken";
    broken.file = "03-Broken.png";
    page.transcript("installer", "The installer", {"exit 0"}, true);
    page.pictures("installer", {shown, misplaced, broken});
    page.transcript("uninstaller", "The uninstaller", {"exit 0"}, true);
    page.pictures("uninstaller", {});
    std::string html = section_of(page.html(0), "pictures");
    EXPECT_EQ(count_of(html, "<img "), 1u) << html;
    EXPECT_NE(html.find("<img src=\"data:image/png;base64," + base64(png) +
                        "\" width=\"3\" height=\"2\" alt=\"Setup &lt;1&gt;\""),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<figcaption>01-Setup _1_.png  (3x2)</figcaption>"), std::string::npos);
    EXPECT_NE(html.find("02 \"Browse for Folder\": no picture, Wine draws this window at 0,0 (10x10), not "
                        "where it reports it"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("03-Broken.png: no PNG in " + path("pictures")), std::string::npos) << html;
    EXPECT_NE(html.find("Pictures of the installer's windows (3)"), std::string::npos);
    EXPECT_NE(html.find("No window of the uninstaller stayed long enough to be pictured."), std::string::npos);
}

TEST_F(ReportFiles, APathThatCannotBeWrittenIsRefusedAndATestLeavesNoFile) {
    EXPECT_EQ(report_path_problem(path("try.html")), "");
    EXPECT_FALSE(std::filesystem::exists(path("try.html")));
    std::string earlier = write("earlier.html", "kept");
    EXPECT_EQ(report_path_problem(earlier), "");
    EXPECT_EQ(text_of(bytes_of(earlier)), "kept");
    EXPECT_EQ(report_path_problem(path("missing/try.html")),
              "--report " + path("missing/try.html") + ": cannot be written (No such file or directory)");
    EXPECT_EQ(report_path_problem(root), "--report " + root + ": is a folder; give the page's file name, such as " +
                                             root + "/try.html");
    std::string problem;
    ASSERT_TRUE(write_report_page(earlier, "<p>page</p>", problem)) << problem;
    EXPECT_EQ(text_of(bytes_of(earlier)), "<p>page</p>");
    EXPECT_FALSE(write_report_page(path("missing/try.html"), "<p>page</p>", problem));
    EXPECT_EQ(problem, "the report page cannot be written to " + path("missing/try.html"));
}

}  // namespace
