// The commands and their options as tables, so that the reading, the
// refusals and the help of a command all come from one row.
#include "builder/command_line.h"

#include "builder/nearest.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <optional>

const char usage_text[] =
    "usage: sea build MANIFEST [-o FILE] [--level fast|best] [--disk-size SIZE] [--stub FILE]\n"
    "                [--architecture x86|x86-64] [SIGNING] [--quiet]\n"
    "       sea sign FILE SIGNING              (signs an installer built earlier; the disks stay as they are)\n"
    "       sea check MANIFEST [--stub FILE]   (every check of build, and what would be packed; writes nothing)\n"
    "       sea init [DIR]                     (a commented setup.toml to start from, and a files/ folder)\n"
    "       sea info FILE\n"
    "       sea list FILE\n"
    "       sea verify FILE\n"
    "       sea extract FILE [-C DIR]\n"
    "       sea diff A B [--brief]             (what two installers install differently; exit 1 when they do)\n"
    "       sea try FILE [ANSWERS] [--over OLD] [--robot FILE] [--template DIR] [--keep DIR]\n"
    "               [--timeout SECONDS] [--sandbox auto|required] [--pictures DIR] [--report FILE]\n"
    "                                          (installs and uninstalls in a fresh Wine prefix, and shows what\n"
    "                                          the installation added and the uninstallation left behind)\n"
    "       sea damage FILE PLACE      (for tests; sea damage --list names the places)\n"
    "       sea help [COMMAND] | sea COMMAND --help | sea --version\n"
    "SIGNING is --sign-cert FILE --sign-key FILE [--sign-pass PASSWORD] [--timestamp URL], through osslsigncode.\n"
    "Options take their value as the next word or after '=' (--level=best). A SIZE is bytes, or a whole number\n"
    "with KB or MB (1000 and 1,000,000 bytes) or KiB or MiB (1024 and 1,048,576 bytes).\n";

namespace {

// One row per option word, shared by every command; a command takes an option only when its name
// appears in that command's options string, and the same row feeds parsing, refusals and help.
struct Option {
    const char* name;
    const char* value;  // what it takes, for messages and help; null for none
    const char* help;
};

// The order here is the order of the options in help, in "its options are" lists and in
// command_table, because option_names walks this table rather than a command's string.
// Continuation lines of a help text are indented by 23 blanks to line up with the column
// command_help pads the left side to. Each name listed in any command's options string needs a row
// here, since find_option's result is dereferenced unchecked.
const Option options[] = {
    {"-o", "FILE", "the installer to write (default setup.exe); the disks go beside it"},
    {"--level", "fast|best", "the compressor: best (the default) or fast"},
    {"--disk-size", "SIZE",
     "no file of the installer larger than SIZE: bytes, or a whole number with KB, MB (1000,\n"
     "                       1,000,000 bytes), KiB or MiB (1024, 1,048,576); a 1.44 MB floppy holds 1440KiB"},
    {"--stub", "FILE", "build on this installer program instead of the one sea carries"},
    {"--architecture", "x86|x86-64",
     "the installer's architecture, over the manifest's (default x86): x86-64 installs a\n"
     "                       64-bit program where 64-bit programs belong, on 64-bit Windows only"},
    {"--sign-cert", "FILE", "sign with this certificate (PEM or DER), through osslsigncode"},
    {"--sign-key", "FILE", "the certificate's private key (PEM or DER)"},
    {"--sign-pass", "PASSWORD", "the key's password (other users may see it on the command line)"},
    {"--timestamp", "URL", "an RFC 3161 time-stamping service"},
    {"-C", "DIR", "the folder to write the files below (default: the current one)"},
    {"--robot", "FILE", "another robot program instead of the one sea carries for this machine's Wine"},
    {"--template", "DIR", "the sandbox's template prefix (default: one in ~/.cache/sea)"},
    {"--keep", "DIR", "keep the prefix in DIR for a look afterwards"},
    {"--timeout", "SECONDS", "how long each box or program may take (1 to 3600, default 120)"},
    {"--sandbox", "auto|required",
     "run Wine inside bubblewrap's namespaces where it can (auto, the default), or\n"
     "                       refuse to run without them (required)"},
    {"--pictures", "DIR",
     "save a PNG of every window shown, in order, into DIR (new or empty); needs\n"
     "                       xwininfo and import (Debian: x11-utils, imagemagick)"},
    {"--report", "FILE",
     "also write the report as one self-contained HTML page to FILE (the pictures\n"
     "                       inline), whatever the try's outcome"},
    {"--over", "OLD",
     "install the installer OLD first (automatic mode), then FILE over it as an\n"
     "                       upgrade"},
    {"--answers", "accept|decline-at=STEP",
     "answer every box and dialog with the button that goes on, each pictured with\n"
     "                       --pictures (accept); or decline STEP's once: welcome, licence, readme,\n"
     "                       folder, directory, previous, replace, uninstall, shared, font"},
    {"--launch", nullptr,
     "after the installation, start each shortcut's program as the shell does, picture\n"
     "                       its first window and close it"},
    {"--keep-installed", "DIR", "keep a copy of the prefix as it was after the installation in DIR"},
    {"--list", nullptr, "name the places and what each does"},
    {"--brief", nullptr, "one line per difference, and nothing when there is none"},
    {"--quiet", nullptr, "no progress bar (shown on a terminal when the build takes more than a second)"},
};

// A command's row: usage is its synopsis line, help its prose, and options a blank-separated list
// of option names in which every name, the last included, is followed by one blank, as takes
// requires.
struct Command {
    const char* name;
    const char* usage;
    const char* options;  // the names of its options, each followed by a blank
    const char* help;
};

// The order here is the order of command_table and of the candidates unknown_command offers;
// "help" has no row and is added there by hand.
const Command commands[] = {
    {"build",
     "sea build MANIFEST [-o FILE] [--level fast|best] [--disk-size SIZE] [--stub FILE]\n"
     "                 [--architecture x86|x86-64] [SIGNING] [--quiet]",
     "-o --level --disk-size --stub --architecture --sign-cert --sign-key --sign-pass --timestamp --quiet ",
     "Builds the installer that MANIFEST describes (its keys: docs/manifest.md). Nothing is written\n"
     "when a check fails. SIGNING is --sign-cert FILE --sign-key FILE [--sign-pass PASSWORD]\n"
     "[--timestamp URL]. SOURCE_DATE_EPOCH holds back the dates taken from the disk.\n"},
    {"sign", "sea sign FILE --sign-cert FILE --sign-key FILE [--sign-pass PASSWORD] [--timestamp URL]",
     "--sign-cert --sign-key --sign-pass --timestamp ",
     "Signs an installer built earlier with Authenticode, through osslsigncode (Debian package\n"
     "osslsigncode). Only the executable is signed; its disks stay as they are.\n"},
    {"check", "sea check MANIFEST [--stub FILE] [--architecture x86|x86-64]", "--stub --architecture ",
     "Makes every check of build, lists what would be packed, and warns of what is allowed but\n"
     "likely wrong. Writes nothing.\n"},
    {"init", "sea init [DIR]", "",
     "Writes a commented setup.toml that explains every key, and a files/ folder, into DIR\n"
     "(default: the current folder). An existing setup.toml is left alone.\n"},
    {"info", "sea info FILE", "", "Shows the installer's header: its architecture, fields, texts, option bits and signature.\n"},
    {"list", "sea list FILE", "",
     "Lists the installer's files below a header row, one line each: kind, size, date, shortcuts,\n"
     "name, and the label where the installer uses it (a program's shortcuts, a font's name); then\n"
     "their count and the installer's architecture.\n"},
    {"verify", "sea verify FILE", "",
     "Makes every check the installer makes, over its disks too, and names a fault with the error\n"
     "code the installer would show. Exits with 0 only for a sound installer.\n"},
    {"extract", "sea extract FILE [-C DIR]", "-C ",
     "Writes the installer's files below DIR, a folder per kind (program, startup, shared, font),\n"
     "with their recorded dates. Refuses the whole installer before writing when a name cannot\n"
     "be a file here.\n"},
    {"diff", "sea diff A B [--brief]", "--brief ",
     "Compares two installers (whole or split over disks) without running them: the settings of\n"
     "the header side by side, the texts and batches as unified diffs, and the files added,\n"
     "removed and changed (name, kind, size, date, shortcuts, label, content by SHA-256). How\n"
     "they are packed (stub, signature, compression, disk split, header key) is shown on its own\n"
     "and does not make them differ; the architecture (x86 or x86-64) is a setting, since it moves\n"
     "where the files and keys land. Exits with 0 when they install the same things, 1 when they\n"
     "do not, and 2 when one cannot be read.\n"},
    {"try",
     "sea try FILE [ANSWERS | --answers accept|decline-at=STEP] [--launch] [--over OLD]\n"
     "               [--robot FILE] [--template DIR] [--keep DIR] [--keep-installed DIR]\n"
     "               [--timeout SECONDS] [--sandbox auto|required] [--pictures DIR] [--report FILE]",
     "--answers --launch --over --robot --template --keep --keep-installed --timeout --sandbox --pictures "
     "--report ",
     "Installs and uninstalls the installer in a fresh, sandboxed Wine prefix, and shows what the\n"
     "installation added, what the uninstallation left behind and what it took away that was there\n"
     "before. ANSWERS is a robot script that answers the boxes instead of automatic mode, checked\n"
     "whole before Wine starts; --answers accept answers them without a script, the installer's and\n"
     "the uninstaller's, by their titles, and --answers decline-at=STEP declines one once. Wine runs\n"
     "inside bubblewrap (no network, the home hidden, only the prefix writable). Needs wine and\n"
     "xvfb-run, and bubblewrap for the sandbox.\n"
     "With --pictures, every window that the installer and then the uninstaller show is saved\n"
     "as DIR/NN-TITLE.png, cut to the window: in automatic mode the background window and the\n"
     "progress dialog, with ANSWERS every question and dialog too. The pictures are Wine's\n"
     "rendering with its fonts; wrapping may differ on Windows.\n"
     "With --report, the same report is also one HTML page, with nothing outside it, for a CI job\n"
     "to keep and a reviewer to open: the verdict, the transcripts, the pictures, what was\n"
     "added, kept, left behind and lost (sections with the ids verdict, notes, installer,\n"
     "uninstaller, pictures, added, fonts, kept, left, lost, info) and the installer's sea info.\n"
     "With --launch, each shortcut that the installation made (but the uninstaller's) is started\n"
     "as the shell starts it, its first window pictured with --pictures and closed; the report\n"
     "says what each did, and the try exits with 1 when one could not start. Every shortcut's\n"
     "target, arguments and working folder are listed. What the programs wrote as they ran is\n"
     "listed on its own and is no leftover of the uninstallation.\n"
     "With --over OLD, the try is of an upgrade: OLD is installed first, automatically, then FILE\n"
     "over it (automatically, or answering from ANSWERS), then FILE's uninstaller removes it. The\n"
     "report shows what OLD added; what the upgrade replaced, added, removed and left, what it\n"
     "changed in the registry and the shared-file counts before and after it; and what the\n"
     "uninstallation left behind of both. It exits with 1 when something is left that should have\n"
     "gone, or when the shared-file counts are not those of before OLD. A shared file that FILE no\n"
     "longer ships has its count given back and stays, as the installer is designed to leave it.\n"
     "It warns, without failing, of a downgrade and of what OLD installed that FILE no longer\n"
     "ships and the upgrade left in place (must_uninstall_first in FILE's manifest removes it).\n"},
    {"damage", "sea damage FILE PLACE | sea damage --list", "--list ",
     "Spoils an installer in place at a named spot, for the tests of how a damaged archive is\n"
     "reported.\n"},
};

// Linear search by exact name; null for a word that is no command, so parse_arguments, which
// dereferences the result, must only get a name for which is_command is true.
const Command* find_command(const std::string& name) {
    for (const Command& command : commands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// Null for a name without a row; every caller here passes a name taken from a command's options
// string or already accepted by takes, which is what keeps the unchecked dereferences sound.
const Option* find_option(const std::string& name) {
    for (const Option& option : options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// Matches whole names only: either the string starts with the option and a blank, or the option
// appears between two blanks. For try, "--keep" is found as " --keep " and is not taken as the
// front of "--keep-installed", since a blank must follow; an empty options string, as init's,
// matches nothing.
bool takes(const Command& command, const std::string& option) {
    return strstr(command.options, (option + " ").c_str()) == command.options ||
           strstr(command.options, (" " + option + " ").c_str()) != nullptr;
}

// The command's options in the options table's order, not in the order its string lists them.
std::vector<std::string> option_names(const Command& command) {
    std::vector<std::string> names;
    for (const Option& option : options) {
        if (takes(command, option.name)) names.push_back(option.name);
    }
    return names;
}

// "-C DIR", as a command's options are named in messages.
std::string with_value(const Option& option) {
    // A flag, whose value is null, gives its bare name, as "--quiet".
    return option.value ? std::string(option.name) + " " + option.value : option.name;
}

// Why a command does not take the option word, and what it takes instead.
std::string wrong_option(const Command& command, const std::string& word) {
    // Builds "X has no option W", then names the commands that do take W, then either a suggestion
    // or the full list of X's options.
    std::vector<std::string> own = option_names(command);
    std::string message = std::string(command.name) + " has no option " + word;
    std::vector<std::string> elsewhere;
    for (const Command& other : commands) {
        if (takes(other, word)) elsewhere.push_back(other.name);
    }
    if (!elsewhere.empty()) {
        message += " (that is " + elsewhere[0] + "'s";
        // Joins the owners as "a's, b's and c's"; for --stub given to sign, the text reads "(that
        // is build's and check's)".
        for (size_t i = 1; i < elsewhere.size(); ++i)
            message += std::string(i + 1 == elsewhere.size() ? " and " : ", ") + elsewhere[i] + "'s";
        message += ")";
    }
    // Only X's own options are offered as near names, so the suggestion always fits the command
    // that was typed.
    std::string nearest = nearest_name(word, own);
    if (!nearest.empty()) {
        // "-C DIR" says what the option wants; "--level fast|best" would say too much.
        const Option& option = *find_option(nearest);
        // A value starting with a capital, as FILE, DIR or SIZE, is a placeholder and is shown
        // with the name ("did you mean --stub FILE?"); a lower-case list of choices like
        // "fast|best" is left out.
        bool placeholder = option.value && isupper(static_cast<unsigned char>(option.value[0]));
        return message + "; did you mean " + (placeholder ? with_value(option) : nearest) + "?";
    }
    // Commands with an empty options string, as init, info, list and verify, get "it takes none"
    // rather than an empty list.
    if (own.empty()) return message + "; it takes none";
    message += "; its options are ";
    // Each option is listed with its value, as "-o FILE, --level fast|best, ..." for build.
    for (size_t i = 0; i < own.size(); ++i) message += (i ? ", " : "") + with_value(*find_option(own[i]));
    return message;
}

}  // namespace

// True only for a name with a row in commands; "help" is not one.
bool is_command(const std::string& name) { return find_command(name) != nullptr; }

// The short form: one usage line and a pointer to --help; a name that is no command falls back to
// the whole usage_text.
std::string command_usage(const std::string& name) {
    const Command* command = find_command(name);
    if (!command) return usage_text;
    return std::string("usage: ") + command->usage + "\n(sea " + command->name + " --help says more)\n";
}

// The long form: usage, the command's prose, then one line per option in the options table's
// order.
std::string command_help(const std::string& name) {
    const Command* command = find_command(name);
    if (!command) return usage_text;
    std::string text = std::string("usage: ") + command->usage + "\n\n" + command->help;
    std::vector<std::string> own = option_names(*command);
    if (!own.empty()) text += "\n";
    for (const std::string& name : own) {
        const Option& option = *find_option(name);
        std::string left = "  " + with_value(option);
        // Pads the left side to column 23, or to two blanks past it when longer: "  -o FILE" is 9
        // characters and becomes 23, "  --architecture x86|x86-64" is 27 and becomes 29.
        left.resize(std::max<size_t>(left.size() + 2, 23), ' ');
        text += left + option.help + "\n";
    }
    // The note on "--name=value" is added only when at least one of the command's options takes a
    // value; diff, whose only option is --brief, gets none.
    bool values = std::any_of(own.begin(), own.end(), [](const std::string& name) { return find_option(name)->value; });
    if (values) text += "Options take their value as the next word or after '=' (--level=best).\n";
    return text;
}

// Suggests the nearest command name, with "help" added because it is a command word without a
// table row.
std::string unknown_command(const std::string& word) {
    std::vector<std::string> names;
    for (const Command& command : commands) names.push_back(command.name);
    names.push_back("help");
    std::string nearest = nearest_name(word, names);
    return "unknown command " + word + (nearest.empty() ? "" : "; did you mean " + nearest + "?");
}

// Turns --disk-size's text into bytes from 1 to i32_max; the errors always name build and
// --disk-size, since that option is its only caller here.
int64_t parse_size(const std::string& text) {
    struct Unit {
        const char* name;
        long long bytes;
    };
    // The unit must match one of these names exactly, case included, so "10kb" and "10 MB " (blank
    // at the end) are refused; "" and "B" both mean plain bytes.
    const Unit units[] = {{"", 1}, {"B", 1}, {"KB", 1000}, {"MB", 1000000}, {"KiB", 1024}, {"MiB", 1048576}};
    char* end = nullptr;
    // strtoll skips leading blanks and stops at the first non-digit, so end points at the unit;
    // for "1440KiB" value is 1440 and the unit is "KiB".
    long long value = strtoll(text.c_str(), &end, 10);
    std::string unit = end ? end : "";
    // A point or comma right after digits gets its own message, so "1.44MB" and "1,000" are told
    // that sizes are whole; ".5" alone has no digits and falls through to the general refusal.
    if (!unit.empty() && (unit[0] == '.' || unit[0] == ',') && end != text.c_str())
        throw UsageError("build", "--disk-size " + text +
                                      ": sizes are whole numbers of bytes, KB, MB, KiB or MiB (a 1.44 MB floppy "
                                      "disk holds 1440KiB)");
    while (!unit.empty() && unit[0] == ' ') unit.erase(0, 1);
    // value <= i32_max / u.bytes is checked before value * u.bytes, so the product cannot
    // overflow; "1440KiB" passes and gives 1,474,560. Zero, negative numbers, text without digits
    // and unknown units match no row and reach the throw below.
    for (const Unit& u : units) {
        if (!text.empty() && end != text.c_str() && unit == u.name && value >= 1 && value <= i32_max / u.bytes &&
            value * u.bytes <= i32_max) {
            return value * u.bytes;
        }
    }
    throw UsageError("build", "--disk-size needs a size from 1 byte to " + std::to_string(i32_max) +
                                  " bytes: a whole number, or one with KB, MB, KiB or MiB (" + text + ")");
}

// name must be a command (see find_command). Words are read left to right; positional words are
// kept in order, a later copy of an option overwrites an earlier one, and the first refused word
// throws.
Arguments parse_arguments(const std::string& name, const std::vector<std::string>& words) {
    const Command& command = *find_command(name);
    Arguments arguments;
    arguments.command = name;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        // --name=value is --name value.
        std::optional<std::string> attached;
        // Only words starting with "--" are split at their first '=', so "--level=best" becomes
        // "--level" with "best", while "-o=x" stays whole and is refused as an unknown option.
        size_t equals = word.find('=');
        if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            attached = word.substr(equals + 1);
            word.erase(equals);
        }
        // Help is noted and parsing goes on, so a bad option after --help still throws.
        if (word == "-h" || word == "--help") {
            arguments.help = true;
            continue;
        }
        // A single "-" or any word not starting with '-' is positional, such as MANIFEST, FILE,
        // DIR or an answer script.
        if (word.size() < 2 || word[0] != '-') {
            arguments.words.push_back(word);
            continue;
        }
        // The option is checked against this command's list before its value is read, so an option
        // of another command is refused with wrong_option's hint.
        if (!takes(command, word)) throw UsageError(name, wrong_option(command, word));
        // Prefers the value attached with '='; otherwise it consumes the next word whatever it
        // looks like, so "-o --quiet" sets the output to "--quiet". Options without a value never
        // call it.
        auto value = [&]() -> std::string {
            if (attached) return *attached;
            if (i + 1 >= words.size())
                throw UsageError(name, word + " needs a value: " + with_value(*find_option(word)));
            return words[++i];
        };
        if (word == "-o") {
            arguments.output = value();
        } else if (word == "-C") {
            arguments.directory = value();
        } else if (word == "--stub") {
            arguments.stub = value();
        } else if (word == "--architecture") {
            arguments.architecture = value();
            // The text is kept in arguments as typed and is refused here when parse_architecture
            // rejects it, with architecture_problem's reason.
            if (!parse_architecture(arguments.architecture))
                throw UsageError(name, "--architecture: " + architecture_problem(arguments.architecture));
        } else if (word == "--robot") {
            arguments.trial.robot = value();
        } else if (word == "--template") {
            arguments.trial.template_dir = value();
        } else if (word == "--keep") {
            arguments.trial.keep = value();
        } else if (word == "--sandbox") {
            std::string text = value();
            if (text != "auto" && text != "required")
                throw UsageError(name, "--sandbox is auto or required, not " + text);
            // Only "auto" and "required" get this far; required is stored as true.
            arguments.trial.sandbox_required = text == "required";
        } else if (word == "--pictures") {
            arguments.trial.pictures = value();
        } else if (word == "--report") {
            arguments.trial.report = value();
        } else if (word == "--over") {
            arguments.trial.over = value();
        } else if (word == "--answers") {
            std::string mode = value();
            // A mode starting with "decline-at=" (11 characters) carries its step after the '=';
            // "decline-at=licence" stores the mode "decline-at" and the step "licence".
            if (mode.compare(0, 11, "decline-at=") == 0) {
                std::string step = mode.substr(11);
                // An unknown step is refused with the nearest step name, when there is one, and
                // the list of every step answer_steps gives.
                if (!find_answer_step(step)) {
                    std::vector<std::string> names;
                    std::string list;
                    for (const AnswerStep& known : answer_steps()) {
                        names.push_back(known.name);
                        list += (list.empty() ? "" : ", ") + std::string(known.name);
                    }
                    std::string near = nearest_name(step, names);
                    throw UsageError(name, "--answers decline-at names no step \"" + step + "\"" +
                                               (near.empty() ? "" : " (did you mean " + near + "?)") +
                                               "; the steps are " + list);
                }
                arguments.trial.answer_mode = "decline-at";
                arguments.trial.declined = step;
            } else if (mode == "accept") {
                arguments.trial.answer_mode = mode;
            } else {
                // Any other mode is refused, with a reminder that an answer script goes after FILE
                // and not behind --answers.
                throw UsageError(name, "--answers is accept or decline-at=STEP, not " + mode +
                                           " (an answer script is named without --answers, after FILE)");
            }
        } else if (word == "--launch") {
            arguments.trial.launch = true;
        } else if (word == "--keep-installed") {
            arguments.trial.keep_installed = value();
        } else if (word == "--timeout") {
            std::string text = value();
            char* end = nullptr;
            // strtol leaves end at the first non-digit: "120" gives 120; "2m" and "1e3" leave end
            // on a letter and are refused; an empty text gives 0 with end on its terminator and
            // fails seconds < 1.
            long seconds = strtol(text.c_str(), &end, 10);
            if (*end || seconds < 1 || seconds > 3600)
                throw UsageError(name, "--timeout is a whole number of seconds from 1 to 3600");
            arguments.trial.timeout = static_cast<int>(seconds);
        } else if (word == "--sign-cert") {
            arguments.signing.certificate = value();
        } else if (word == "--sign-key") {
            arguments.signing.key = value();
        } else if (word == "--sign-pass") {
            arguments.signing.password = value();
        } else if (word == "--timestamp") {
            arguments.signing.timestamp_url = value();
        } else if (word == "--disk-size") {
            // parse_size throws on a bad size, so only a size from 1 to i32_max is stored.
            arguments.pack.disk_size = parse_size(value());
        } else if (word == "--level") {
            std::string level = value();
            // Records that --level appeared at all, separately from the level; set before the text
            // is checked, but a bad text throws below anyway.
            arguments.level_given = true;
            if (level == "fast") {
                arguments.pack.level = CompressionLevel::fast;
            } else if (level == "best") {
                arguments.pack.level = CompressionLevel::best;
            } else {
                throw UsageError(name, "--level is fast or best, not " + level);
            }
        } else if (word == "--list") {
            arguments.list = true;
        } else if (word == "--brief") {
            arguments.brief = true;
        } else if (word == "--quiet") {
            arguments.quiet = true;
        }
    }
    return arguments;
}

// Flattens both tables for the caller, one entry per command with its options in the options
// table's order; a flag's null value becomes an empty text.
std::vector<CommandEntry> command_table() {
    std::vector<CommandEntry> table;
    for (const Command& command : commands) {
        CommandEntry entry{command.name, command.usage, command.help, {}};
        for (const std::string& name : option_names(command)) {
            const Option& option = *find_option(name);
            entry.options.push_back({option.name, option.value ? option.value : "", option.help});
        }
        table.push_back(entry);
    }
    return table;
}
