// Architecture names and the machine field of a Windows program's image.
#include "builder/architecture.h"

#include "builder/nearest.h"

#include <stdio.h>

#include <vector>

namespace {

const unsigned machine_i386 = 0x14C;
const unsigned machine_amd64 = 0x8664;

// Names that other tools and systems give the two, which a packager may
// write from habit.
struct Alias {
    const char* name;
    Architecture architecture;
};
const Alias aliases[] = {
    {"x64", Architecture::x86_64},   {"amd64", Architecture::x86_64}, {"x86_64", Architecture::x86_64},
    {"win64", Architecture::x86_64}, {"64", Architecture::x86_64},    {"i386", Architecture::x86},
    {"i686", Architecture::x86},     {"win32", Architecture::x86},    {"32", Architecture::x86},
};

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

const char* architecture_name(Architecture architecture) {
    return architecture == Architecture::x86_64 ? "x86-64" : "x86";
}

std::optional<Architecture> parse_architecture(const std::string& text) {
    if (text == "x86") return Architecture::x86;
    if (text == "x86-64") return Architecture::x86_64;
    return std::nullopt;
}

std::string architecture_problem(const std::string& text) {
    std::string message = "\"" + text + "\" is not an architecture (they are x86 and x86-64)";
    std::string folded = lower(text);
    std::string meant;
    for (const Alias& alias : aliases)
        if (folded == alias.name) meant = architecture_name(alias.architecture);
    if (meant.empty() && parse_architecture(folded)) meant = folded;
    if (meant.empty()) meant = nearest_name(folded, {"x86", "x86-64"});
    return meant.empty() ? message : message + "; did you mean " + meant + "?";
}

unsigned program_machine(const Bytes& program) {
    size_t pe = program.size() >= 0x40 ? load_le32(&program[0x3C]) : 0;
    if (pe < 0x40 || pe + 6 > program.size() || load_le32(&program[pe]) != 0x00004550u) return 0;
    return load_le16(&program[pe + 4]);
}

std::optional<Architecture> program_architecture(const Bytes& program) {
    unsigned machine = program_machine(program);
    if (machine == machine_i386) return Architecture::x86;
    if (machine == machine_amd64) return Architecture::x86_64;
    return std::nullopt;
}

std::string architecture_summary(const Bytes& program) {
    std::optional<Architecture> architecture = program_architecture(program);
    if (architecture == Architecture::x86) return "x86 (32-bit; runs on 32- and 64-bit Windows)";
    if (architecture == Architecture::x86_64) return "x86-64 (64-bit Windows only)";
    char text[48];
    snprintf(text, sizeof text, "another machine (0x%04X)", program_machine(program));
    return text;
}
