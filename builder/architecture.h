// The installer's architecture: which Windows it runs on, and so where it
// installs. It is the stub's own (the archive format is the same for both),
// chosen in the manifest or on the command line, and read back from an
// installer's image by the tools that show one.
//
// An x86 installer runs on 32-bit and 64-bit Windows alike; on 64-bit
// Windows the system's 32-bit layer sends its files to Program Files (x86)
// and its keys to the registry's 32-bit view. An x86-64 installer runs on
// 64-bit Windows only and installs into the native folders and view.
#pragma once

#include "builder/writer.h"

#include <optional>
#include <string>

enum class Architecture { x86, x86_64 };

// "x86" or "x86-64", as the manifest and --architecture write it.
const char* architecture_name(Architecture architecture);

// The architecture a manifest value or option names; nothing for any other
// text.
std::optional<Architecture> parse_architecture(const std::string& text);

// Why text names no architecture, with the one it most likely means (the
// names other tools use for them included): "x64 is not an architecture
// (they are x86 and x86-64); did you mean x86-64?".
std::string architecture_problem(const std::string& text);

// The machine a Windows program's image is built for; nothing for bytes
// that are no Windows program or one for another machine.
std::optional<Architecture> program_architecture(const Bytes& program);

// The machine field of a Windows program's file header, for messages about
// other machines; 0 for bytes that are no Windows program.
unsigned program_machine(const Bytes& program);

// One line for the tools that show an installer: "x86 (32-bit; runs on 32-
// and 64-bit Windows)", "x86-64 (64-bit Windows only)", or the machine's
// number for another.
std::string architecture_summary(const Bytes& program);
