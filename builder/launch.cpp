// What the robot tells of the shortcuts that an installation made: where
// each points (its "link" record) and, with `sea try --launch`, what its
// program did when started as the shell starts it (its "launch" record).
#include "builder/try.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>

namespace {

// The text of a robot's C-quoted field ("  target "C:\\x"" gives C:\x).
std::string unquoted(const std::string& text) {
    std::string out;
    size_t open = text.find('"');
    if (open == std::string::npos) return out;
    for (size_t at = open + 1; at < text.size() && text[at] != '"'; ++at) {
        char c = text[at];
        if (c == '\\' && at + 1 < text.size()) {
            char escape = text[++at];
            if (escape == 'r') c = '\r';
            else if (escape == 'n') c = '\n';
            else if (escape == 't') c = '\t';
            else if (escape == 'x' && at + 2 < text.size()) {
                c = static_cast<char>(strtol(text.substr(at + 1, 2).c_str(), nullptr, 16));
                at += 2;
            } else c = escape;
        }
        out += c;
    }
    return out;
}

bool starts(const std::string& text, const char* start) { return text.compare(0, strlen(start), start) == 0; }

}  // namespace

std::vector<ShortcutRun> read_shortcut_runs(const std::string& transcript) {
    std::vector<ShortcutRun> runs;
    std::istringstream lines(transcript);
    ShortcutRun* current = nullptr;
    // The loader speaks while the program starts, before the robot writes
    // its record: its messages go with the record that follows them.
    std::vector<std::string> loader;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (starts(line, "link \"") || starts(line, "launch \"")) {
            runs.push_back(ShortcutRun());
            current = &runs.back();
            current->link = unquoted(line);
            current->launched = starts(line, "launch ");
            current->loader.swap(loader);
            continue;
        }
        if (!current || !starts(line, "  ")) {
            if (line.find("err:module") != std::string::npos) loader.push_back(line);
            current = nullptr;
            continue;
        }
        std::string field = line.substr(2);
        if (starts(field, "target ")) current->target = unquoted(field);
        else if (starts(field, "arguments ")) current->arguments = unquoted(field);
        else if (starts(field, "folder ")) current->folder = unquoted(field);
        else if (starts(field, "unreadable ")) current->unreadable = true;
        else if (starts(field, "window ")) {
            current->outcome = ShortcutRun::showed_window;
            current->window = unquoted(field);
        } else if (field == "ended, as it did not close") {
            current->closed = false;
        } else if (starts(field, "ended ")) {
            current->outcome = ShortcutRun::ended;
            current->code = strtoul(field.c_str() + 6, nullptr, 10);
        } else if (starts(field, "no window")) {
            current->outcome = ShortcutRun::no_window;
        } else if (starts(field, "cannot start: ")) {
            current->outcome = ShortcutRun::cannot_start;
            current->reason = field.substr(14);
            if (field.find('"') != std::string::npos)
                current->reason = field.substr(14, field.find('"') - 14) + unquoted(field);
        } else if (starts(field, "started, with no process")) {
            current->outcome = ShortcutRun::untracked;
        }
    }
    return runs;
}

namespace {

// The loader's statuses for a program that never ran its own code.
const char* load_failure(unsigned long code) {
    switch (code) {
        case 0xC0000135: return "a DLL that it needs is missing";
        case 0xC0000139: return "a DLL that it needs lacks a function it uses";
        case 0xC000007B: return "it or a DLL that it needs is no program for this system";
        case 0xC0000142: return "a DLL that it needs failed to start";
        default: return nullptr;
    }
}

// A 64-bit Wine without its 32-bit half starts no 32-bit program: a fact of
// the machine that tries, not of the product.
bool needs_32_bit_wine(const ShortcutRun& run) {
    for (const std::string& message : run.loader)
        if (message.find("load_wow64_ntdll") != std::string::npos) return true;
    return false;
}

}  // namespace

bool launch_failed(const ShortcutRun& run) {
    if (needs_32_bit_wine(run)) return false;
    return run.outcome == ShortcutRun::cannot_start ||
           (run.outcome == ShortcutRun::ended && load_failure(run.code) != nullptr);
}

std::string launch_outcome(const ShortcutRun& run) {
    if (needs_32_bit_wine(run) && run.outcome != ShortcutRun::showed_window)
        return "not started here: it is a 32-bit program, and this machine's Wine runs no 32-bit code (where "
               "32-bit code runs, the try starts it; not counted against the product)";
    char code[48];
    snprintf(code, sizeof code, "%lu (0x%08lX)", run.code, run.code);
    switch (run.outcome) {
        case ShortcutRun::showed_window:
            return "started and showed a window, \"" + run.window + "\"" +
                   (run.closed ? ", which closed when asked" : ", which did not close when asked and was ended");
        case ShortcutRun::ended:
            if (const char* why = load_failure(run.code))
                return std::string("could not start: ") + why + ", status " + code;
            return std::string("started and ended with exit code ") + code + ", showing no window";
        case ShortcutRun::no_window:
            return "started, showed no window within the time of a step (--timeout), and was ended";
        case ShortcutRun::cannot_start:
            return "could not start: " + run.reason;
        case ShortcutRun::untracked:
            return "started, through a program that gave no process to follow";
        case ShortcutRun::not_launched:
            break;
    }
    return "not started";
}
