// The manual pages, the bash completion and the command reference of `sea`,
// made from its command table (command_line.h), so that each says what
// `sea COMMAND --help` says.
#pragma once

#include <string>
#include <vector>

// The names of the manual pages: "sea" and "sea-COMMAND" for each command.
std::vector<std::string> manual_pages();
// The roff text of sea(1) (PAGE "sea") or of sea-COMMAND(1).
std::string manual_page(const std::string& page, const std::string& version);
// The bash completion of commands, their options, the values that options
// take, and manifests or installers for the words that name them.
std::string bash_completion();
// The command reference in Markdown, every command with its usage, help and
// options.
std::string command_reference();
