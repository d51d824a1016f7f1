// The `sea` command line: its commands, the options each of them takes, the
// help of each, and the reading of the words that follow the command. A
// command takes only its own options; a wrong one is named with the
// command's own, and with the nearest of them when it looks misspelt.
#pragma once

#include "builder/architecture.h"
#include "builder/signing.h"
#include "builder/try.h"

#include <stdexcept>
#include <string>
#include <vector>

// A command line that `sea` does not understand: exit status 2, with the
// usage of the command it is about (empty: of every command).
class UsageError : public std::runtime_error {
public:
    UsageError(const std::string& command, const std::string& message)
        : std::runtime_error(message), command(command) {}
    std::string command;
};

struct Arguments {
    std::string command;
    std::vector<std::string> words;
    std::string output;
    std::string directory = ".";
    std::string stub;
    std::string architecture;  // --architecture, checked; empty when not given
    SigningOptions signing;
    PackOptions pack;
    TryOptions trial;
    bool level_given = false;
    bool list = false;
    bool brief = false;
    bool quiet = false;
    bool help = false;
};

// `sea help`: every command in one screen.
extern const char usage_text[];

bool is_command(const std::string& name);
// The command's usage lines ("usage: sea extract FILE [-C DIR]\n").
std::string command_usage(const std::string& command);
// `sea COMMAND --help` and `sea help COMMAND`: the usage, what the command
// does, and each of its options.
std::string command_help(const std::string& command);
// The message for a word that is no command, with the nearest one.
std::string unknown_command(const std::string& word);

// The words after the command (argv from 2 on); throws UsageError.
Arguments parse_arguments(const std::string& command, const std::vector<std::string>& words);

// A SIZE of --disk-size: bytes, or a whole number with KB, MB, KiB or MiB;
// throws UsageError.
int64_t parse_size(const std::string& text);

// The command table as it stands behind the help: the manual pages, the
// shell's completion and the command reference are made from it.
struct OptionEntry {
    std::string name;
    std::string value;  // empty for none
    std::string help;   // its lines as --help shows them
};
struct CommandEntry {
    std::string name;
    std::string usage;
    std::string help;
    std::vector<OptionEntry> options;
};
std::vector<CommandEntry> command_table();
