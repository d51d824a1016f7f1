// The generated documentation of `sea`. The help texts are written for a
// terminal: lines of about 95 columns, an option's text continued on lines
// indented to its column. Each form here takes them as they are, only
// joining an option's continued lines and escaping what its syntax needs.
#include "builder/manual.h"

#include "builder/command_line.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// An option's help on one line: its continued lines joined.
std::string joined(const std::string& text) {
    std::string out;
    for (const std::string& line : lines_of(text)) {
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        out += (out.empty() ? "" : " ") + line.substr(start);
    }
    return out;
}

// A text line for roff: backslashes and hyphens escaped, and a line that
// would read as a request kept as text.
std::string roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// What the help's first sentence says, for the page's NAME line.
std::string summary(const std::string& help) {
    std::string text = joined(help);
    size_t end = text.find(". ");
    if (end == std::string::npos) end = text.find_last_of('.');
    text = text.substr(0, end);
    if (!text.empty()) text[0] = static_cast<char>(tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string page_head(const std::string& name, const std::string& version) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(toupper(c)); });
    return ".TH " + upper + " 1 \"\" \"sea " + version + "\" \"User Commands\"\n";
}

std::string verbatim(const std::string& text) {
    std::string out = ".nf\n";
    for (const std::string& line : lines_of(text)) out += roff(line) + "\n";
    return out + ".fi\n";
}

const char exit_status[] =
    ".SH EXIT STATUS\n"
    "0 when the command did its work, 1 when it failed, 2 for a command line that sea does not understand.\n"
    "sea diff exits with 1 when the installers install different things, and 2 when it fails.\n";

std::string command_page(const CommandEntry& command, const std::string& version) {
    std::string page = page_head("sea-" + command.name, version);
    page += ".SH NAME\nsea\\-" + roff(command.name) + " \\- " + roff(summary(command.help)) + "\n";
    page += ".SH SYNOPSIS\n" + verbatim(command.usage);
    page += ".SH DESCRIPTION\n";
    for (const std::string& line : lines_of(command.help)) page += roff(line) + "\n";
    if (!command.options.empty()) {
        page += ".SH OPTIONS\n";
        bool values = false;
        for (const OptionEntry& option : command.options) {
            page += ".TP\n\\fB" + roff(option.name) + "\\fR";
            if (!option.value.empty()) page += " \\fI" + roff(option.value) + "\\fR";
            page += "\n" + roff(joined(option.help)) + "\n";
            values = values || !option.value.empty();
        }
        if (values) page += ".PP\nOptions take their value as the next word or after '=' (\\-\\-level=best).\n";
    }
    page += exit_status;
    page += ".SH SEE ALSO\n\\fBsea\\fR(1)\n";
    return page;
}

std::string main_page(const std::string& version) {
    std::string page = page_head("sea", version);
    page += ".SH NAME\nsea \\- builds self-extracting installers for 32-bit Windows, and lists, verifies, extracts, "
            "compares and tries them\n";
    page += ".SH SYNOPSIS\n" + verbatim(usage_text);
    page += ".SH DESCRIPTION\nsea builds an installer from a manifest on the installer program that it carries, and "
            "reads installers back without running them; sea try runs one in a sandboxed Wine prefix. "
            "Each command has a page of its own, and \\fBsea \\fICOMMAND\\fB \\-\\-help\\fR says the same.\n";
    page += ".SH COMMANDS\n";
    for (const CommandEntry& command : command_table()) {
        page += ".TP\n\\fBsea " + roff(command.name) + "\\fR\n" + roff(summary(command.help)) + ". See \\fBsea\\-" + roff(command.name) + "\\fR(1).\n";
    }
    page += ".TP\n\\fBsea help\\fR [\\fICOMMAND\\fR], \\fBsea \\-\\-version\\fR\n"
            "The usage of every command, or one command's help; the version and the digests of the programs sea "
            "carries.\n";
    page += ".SH ENVIRONMENT\n.TP\n\\fBSOURCE_DATE_EPOCH\\fR\n"
            "Holds back the dates that sea build takes from the disk, for builds that give the same bytes.\n";
    page += exit_status;
    page += ".SH SEE ALSO\n";
    std::vector<CommandEntry> table = command_table();
    for (size_t i = 0; i < table.size(); ++i)
        page += "\\fBsea\\-" + roff(table[i].name) + "\\fR(1)" + (i + 1 < table.size() ? ",\n" : "\n");
    return page;
}

// What a command's words name, from its usage: manifests, installers, or
// (empty) a folder only.
std::string argument_pattern(const CommandEntry& command) {
    if (command.usage.find("MANIFEST") != std::string::npos) return "*.toml";
    if (command.usage.find(command.name + " [DIR]") != std::string::npos) return "";
    return "*.exe";
}

std::string shell_words(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

}  // namespace

std::vector<std::string> manual_pages() {
    std::vector<std::string> pages = {"sea"};
    for (const CommandEntry& command : command_table()) pages.push_back("sea-" + command.name);
    return pages;
}

std::string manual_page(const std::string& page, const std::string& version) {
    if (page == "sea") return main_page(version);
    for (const CommandEntry& command : command_table()) {
        if (page == "sea-" + command.name) return command_page(command, version);
    }
    return "";
}

std::string bash_completion() {
    std::vector<CommandEntry> table = command_table();
    std::vector<std::string> names;
    for (const CommandEntry& command : table) names.push_back(command.name);
    names.push_back("help");
    std::string text =
        "# bash completion of sea, generated from its command table.\n"
        "_sea() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local command=${COMP_WORDS[1]} options='' pattern='*.exe'\n"
        "    COMPREPLY=()\n"
        "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        "        COMPREPLY=($(compgen -W '" + shell_words(names) + " --help --version' -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case $command in\n";
    std::set<std::string> seen;
    std::string values;
    for (const CommandEntry& command : table) {
        std::vector<std::string> options;
        for (const OptionEntry& option : command.options) {
            options.push_back(option.name);
            if (option.value.empty() || !seen.insert(option.name).second) continue;
            // fast|best: its words; DIR: folders; the rest of the capitals:
            // files; anything else (SIZE, SECONDS, URL, PASSWORD): nothing.
            std::string value = option.value, words;
            if (value.find('|') != std::string::npos) {
                std::replace(value.begin(), value.end(), '|', ' ');
                words = "COMPREPLY=($(compgen -W '" + value + "' -- \"$cur\"))";
            } else if (value == "DIR") {
                words = "COMPREPLY=($(compgen -d -- \"$cur\"))";
            } else if (value == "FILE" || value == "OLD") {
                words = "COMPREPLY=($(compgen -f -- \"$cur\"))";
            } else {
                words = ":";
            }
            values += "        " + option.name + ") " + words + "; return ;;\n";
        }
        options.push_back("--help");
        text += "        " + command.name + ") options='" + shell_words(options) + "' pattern='" +
                argument_pattern(command) + "' ;;\n";
    }
    text += "        help) COMPREPLY=($(compgen -W '" + shell_words(std::vector<std::string>(names.begin(), names.end() - 1)) +
            "' -- \"$cur\")); return ;;\n"
            "        *) return ;;\n"
            "    esac\n"
            "    case $prev in\n" +
            values +
            "    esac\n"
            "    if [[ $cur == -* ]]; then\n"
            "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
            "        return\n"
            "    fi\n"
            "    # The files that the command reads, and folders to find them in.\n"
            "    compopt -o filenames 2>/dev/null\n"
            "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
            "    [ -z \"$pattern\" ] || COMPREPLY+=($(compgen -f -X \"!$pattern\" -- \"$cur\"))\n"
            "}\n"
            "complete -F _sea sea\n";
    return text;
}

std::string command_reference() {
    std::string text =
        "<!-- Generated from the command table in builder/command_line.cpp (the text of sea COMMAND --help) by "
        "the build's sea-manual; edit the table, not this file. -->\n"
        "# The commands of sea\n\n"
        "Every command's usage, what it does and its options, as `sea COMMAND --help` shows them. "
        "The manual pages sea(1) and sea-COMMAND(1) say the same.\n\n"
        "```\n" + std::string(usage_text) + "```\n";
    for (const CommandEntry& command : command_table()) {
        text += "\n## sea " + command.name + "\n\n```\n" + command.usage + "\n```\n\n" + joined(command.help) + "\n";
        if (command.options.empty()) continue;
        text += "\n";
        for (const OptionEntry& option : command.options) {
            text += "- `" + option.name + (option.value.empty() ? "" : " " + option.value) + "`: " + joined(option.help) +
                    "\n";
        }
    }
    return text;
}
