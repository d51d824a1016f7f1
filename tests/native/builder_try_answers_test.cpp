// What `sea try` checks of a packager's answer script before Wine starts,
// and how it reads the robot's records of the shortcuts it read and started.
#include "builder/try.h"

#include <gtest/gtest.h>

namespace {

// A comment line, a blank line, an indented step and a line ending in CR LF are all accepted, as
// are `answer` both bare and with `decline`; an empty list means that no problem was found.
TEST(TryAnswers, AWellFormedScriptHasNoProblems) {
    // Quoted text in a script has its own escapes, so each backslash of a Windows path is written
    // twice in the script and doubled again in this C++ literal.
    const char script[] =
        "# the licence first\n"
        "\n"
        "expect\n"
        "press Yes\n"
        "  press #1001\n"
        "folder \"C:\\\\Program Files\\\\P\"\n"
        "run \"C:\\\\windows\\\\notepad.exe x\" \"C:\\\\windows\\\\notepad.exe\"\n"
        "sleep 500\r\n"
        "answer\n"
        "answer decline \"Uninstall\"\n"
        "launch \"C:\\\\users\\\\root\\\\Desktop\\\\P.lnk\"\n"
        "env SEA_FAULTS=read:1\n";
    EXPECT_EQ(check_answer_script(script, "a.txt"), std::vector<std::string>());
}

// The line after each bad one is a valid `expect`, so each script yields exactly one problem; an
// unknown step's message suggests the nearest step name and lists every step.
TEST(TryAnswers, EachProblemIsNamedWithTheFileAndItsOwnLine) {
    struct Case {
        const char* line;
        const char* problem;
    };
    // The two backslash cases for `folder` differ: a single backslash before x is an unknown
    // escape, while a doubled one is a valid escape whose quote is never closed.
    const Case cases[] = {
        {"pres Yes", "a.txt:3: unknown step \"pres\" (did you mean press?); the steps are run, expect, press, esc, "
                     "close, leave, folder, pass, hold, release, read, class, sleep, fontchange, env, screen, "
                     "answer, link, launch"},
        {"press", "a.txt:3: press needs a button's caption or #ID"},
        {"expect now", "a.txt:3: expect takes nothing after it"},
        {"folder C:\\x", "a.txt:3: folder needs a text in double quotes"},
        {"folder \"C:\\x\"", "a.txt:3: folder has an unknown escape \\x (the escapes are \\r \\n \\t \\\" \\\\ "
                              "\\xNN \\uXXXX: a backslash is written \\\\)"},
        {"folder \"C:\\\\x", "a.txt:3: folder has no closing double quote"},
        {"hold \"a\" \"b\"", "a.txt:3: hold has more after its quoted text"},
        {"run \"a\" \"b\" \"c\"", "a.txt:3: run has more after its quoted text"},
        {"sleep soon", "a.txt:3: sleep needs a whole number of milliseconds"},
        {"env NAME", "a.txt:3: env needs NAME=VALUE"},
        {"answer all", "a.txt:3: answer takes nothing, or decline \"TITLE\""},
    };
    for (const Case& c : cases) {
        // Two lines before it, a comment and a blank, count too.
        std::string script = std::string("# comment\n\n") + c.line + "\nexpect\n";
        EXPECT_EQ(check_answer_script(script, "a.txt"), std::vector<std::string>{c.problem}) << c.line;
    }
}

TEST(TryAnswers, EveryProblemOfTheFileIsNamedAtOnce) {
    std::vector<std::string> problems = check_answer_script("expect\nprss OK\nexpect\nsleep x\n", "s.txt");
    ASSERT_EQ(problems.size(), 2u);
    // Only the prefix is compared, as the unknown-step message goes on with a suggestion and the
    // full list of steps.
    EXPECT_EQ(problems[0].compare(0, 8, "s.txt:2:"), 0);
    EXPECT_EQ(problems[1], "s.txt:4: sleep needs a whole number of milliseconds");
}

// A step name must match exactly: "License", which differs from "licence" in case and spelling,
// gives null.
TEST(TryAnswers, DeclineAtStepsNameTheWindowsTitles) {
    // This guards the dereference on the next line; the later calls rely on the same lookup
    // succeeding.
    ASSERT_NE(find_answer_step("licence"), nullptr);
    EXPECT_STREQ(find_answer_step("licence")->title, "End-User License Agreement");
    EXPECT_STREQ(find_answer_step("welcome")->title, "Self-Extracting Archive v2.4");
    EXPECT_STREQ(find_answer_step("uninstall")->title, "Uninstall");
    EXPECT_EQ(find_answer_step("License"), nullptr);
}

// Each `link` or `launch` line opens a record and its indented lines fill it in, while Wine's own
// err lines fall between records; the transcript holds one link and seven launches.
const char launch_transcript[] =
    "link \"C:\\\\users\\\\root\\\\Desktop\\\\Mines.lnk\"\n"
    "  target \"C:\\\\Program Files\\\\Games\\\\winemine.exe\"\n"
    "  arguments \"/small \\\"x\\\"\"\n"
    "  folder \"C:\\\\Program Files\\\\Games\"\n"
    "launch \"C:\\\\users\\\\root\\\\Desktop\\\\Mines.lnk\"\n"
    "  target \"C:\\\\Program Files\\\\Games\\\\winemine.exe\"\n"
    "  arguments \"\"\n"
    "  folder \"C:\\\\Program Files\\\\Games\"\n"
    "  window \"Minesweeper\"\n"
    "  closed\n"
    "0124:err:module:import_dll Library MISSING.dll (which is needed by L\"C:\\\\P\\\\tool.exe\") not found\n"
    "launch \"C:\\\\P\\\\Tool.lnk\"\n"
    "  target \"C:\\\\P\\\\tool.exe\"\n"
    "  arguments \"\"\n"
    "  folder \"\"\n"
    "  ended 3221225781 (0xC0000135)\n"
    "launch \"C:\\\\P\\\\Batch.lnk\"\n"
    "  target \"C:\\\\P\\\\run.bat\"\n"
    "  arguments \"\"\n"
    "  folder \"\"\n"
    "  ended 3 (0x00000003)\n"
    "launch \"C:\\\\P\\\\Slow.lnk\"\n"
    "  target \"C:\\\\P\\\\slow.exe\"\n"
    "  arguments \"\"\n"
    "  folder \"\"\n"
    "  window \"Slow \\xc3\\xa9\"\n"
    "  ended, as it did not close\n"
    "launch \"C:\\\\P\\\\Gone.lnk\"\n"
    "  unreadable 0x80070002\n"
    "  cannot start: the shortcut cannot be read\n"
    "launch \"C:\\\\P\\\\Doc.lnk\"\n"
    "  target \"C:\\\\P\\\\doc.xyz\"\n"
    "  arguments \"\"\n"
    "  folder \"\"\n"
    "  cannot start: error 1155 \"No application is associated with the specified file for this operation.\"\n"
    "0130:err:module:load_wow64_ntdll failed to load L\"\\\\??\\\\C:\\\\windows\\\\syswow64\\\\ntdll.dll\" error c0000135\n"
    "launch \"C:\\\\P\\\\Old.lnk\"\n"
    "  target \"C:\\\\P\\\\old32.exe\"\n"
    "  arguments \"\"\n"
    "  folder \"\"\n"
    "  cannot start: error 1359 \"Internal error.\"\n"
    "exit 0\n";

TEST(TryLaunch, TheRobotsRecordsGiveEachShortcutWhereItPointsAndWhatItDid) {
    std::vector<ShortcutRun> runs = read_shortcut_runs(launch_transcript);
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_FALSE(runs[0].launched);
    EXPECT_EQ(runs[0].link, "C:\\users\\root\\Desktop\\Mines.lnk");
    EXPECT_EQ(runs[0].target, "C:\\Program Files\\Games\\winemine.exe");
    EXPECT_EQ(runs[0].arguments, "/small \"x\"");
    EXPECT_EQ(runs[0].folder, "C:\\Program Files\\Games");
    // A `link` record only reports what the shortcut points to, so it is marked as not launched
    // and gets no outcome from a run.
    EXPECT_EQ(runs[0].outcome, ShortcutRun::not_launched);

    struct Expected {
        const char* outcome;
        bool failed;
    };
    // A status of 0xC0000135 is read as a missing DLL and counts as failed, while exit code 3
    // counts as a normal ending even though it is not zero.
    const Expected expected[] = {
        {"started and showed a window, \"Minesweeper\", which closed when asked", false},
        {"could not start: a DLL that it needs is missing, status 3221225781 (0xC0000135)", true},
        {"started and ended with exit code 3 (0x00000003), showing no window", false},
        {"started and showed a window, \"Slow \xc3\xa9\", which did not close when asked and was ended", false},
        {"could not start: the shortcut cannot be read", true},
        {"could not start: error 1155 No application is associated with the specified file for this operation.",
         true},
    };
    // Only runs 1 to 6 are checked here: runs[0] is the link record, and runs[7] is checked below.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(runs[i + 1].launched);
        EXPECT_EQ(launch_outcome(runs[i + 1]), expected[i].outcome) << runs[i + 1].link;
        EXPECT_EQ(launch_failed(runs[i + 1]), expected[i].failed) << runs[i + 1].link;
    }
    // A 32-bit program where Wine runs no 32-bit code is this machine's
    // limit, not the product's fault.
    EXPECT_FALSE(launch_failed(runs[7]));
    // Only the first 58 characters are compared, so the rest of the wording about this machine can
    // change without breaking the test.
    EXPECT_EQ(launch_outcome(runs[7]).compare(0, 58, "not started here: it is a 32-bit program, and this machine"), 0)
        << launch_outcome(runs[7]);
    // The loader's message goes with the program that it was about.
    ASSERT_EQ(runs[2].loader.size(), 1u);
    // The err line about MISSING.dll comes just before Tool.lnk's launch record and is filed with
    // that record, runs[2], not with Mines.lnk's record before it.
    EXPECT_NE(runs[2].loader[0].find("MISSING.dll"), std::string::npos);
    EXPECT_TRUE(runs[1].loader.empty());
    // Gone.lnk's record sets this flag from its `unreadable` line, although it records no target,
    // arguments or folder.
    EXPECT_TRUE(runs[5].unreadable);
}

}  // namespace
