// The answers of `sea try`: a packager's robot script, checked whole before
// Wine starts so that a typing error is named with its file and line at
// once, not found a minute later; and the steps that --answers names for
// decline-at, with the titles of the windows that the robot declines.
#include "builder/try.h"

#include "builder/nearest.h"

#include <ctype.h>
#include <string.h>

#include <sstream>

namespace {

// The robot's steps; "quoted" ones take one text in double quotes.
struct StepForm {
    const char* name;
    enum { bare, quoted, word, number } argument;
};
const StepForm step_forms[] = {
    {"run", StepForm::quoted},    {"expect", StepForm::bare},  {"press", StepForm::word},
    {"esc", StepForm::bare},      {"close", StepForm::bare},   {"leave", StepForm::bare},
    {"folder", StepForm::quoted}, {"pass", StepForm::word},    {"hold", StepForm::quoted},
    {"release", StepForm::bare},  {"read", StepForm::word},    {"class", StepForm::word},
    {"sleep", StepForm::number},  {"fontchange", StepForm::bare}, {"env", StepForm::word},
    {"screen", StepForm::word},   {"answer", StepForm::bare},  {"link", StepForm::quoted},
    {"launch", StepForm::quoted},
};

const AnswerStep answer_steps_table[] = {
    {"welcome", "Self-Extracting Archive v2.4", "the welcome box (No)"},
    {"licence", "End-User License Agreement", "the licence (decline)"},
    {"readme", "Important Information", "the readme (Abort)"},
    {"folder", "Browse for Folder", "the folder dialog (Cancel)"},
    {"directory", "Choosing Installation Directory", "the question about the chosen folder (No)"},
    {"previous", "Previous Installation Found", "the previous installation's question (No)"},
    {"replace", "Replace File?", "a newer file's question (Yes: the older file goes over it)"},
    {"uninstall", "Uninstall", "the uninstaller's question (No)"},
    {"shared", "Delete shared file?", "the uninstaller's question about a shared file (No)"},
    {"font", "Delete Font?", "the uninstaller's question about a font (No)"},
};

// Where the C-quoted text at the start of text ends (past its closing
// quote), or npos with the problem. The robot's escapes are those of C's
// \r \n \t \" and \\ (a backslash), \xNN and \uXXXX.
size_t quoted_end(const std::string& text, std::string& problem) {
    if (text.empty() || text[0] != '"') {
        problem = "needs a text in double quotes";
        return std::string::npos;
    }
    auto hex = [&](size_t from, size_t count) {
        if (from + count > text.size()) return false;
        for (size_t i = from; i < from + count; ++i)
            if (!isxdigit(static_cast<unsigned char>(text[i]))) return false;
        return true;
    };
    size_t at = 1;
    for (; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] != '\\') continue;
        char escape = at + 1 < text.size() ? text[at + 1] : 0;
        if (escape && strchr("rnt\"\\", escape)) {
            at += 1;
        } else if (escape == 'x' && hex(at + 2, 2)) {
            at += 3;
        } else if (escape == 'u' && hex(at + 2, 4)) {
            at += 5;
        } else {
            problem = "has an unknown escape \\" + std::string(escape ? 1 : 0, escape) +
                      " (the escapes are \\r \\n \\t \\\" \\\\ \\xNN \\uXXXX: a backslash is written \\\\)";
            return std::string::npos;
        }
    }
    if (at >= text.size()) {
        problem = "has no closing double quote";
        return std::string::npos;
    }
    return at + 1;
}

// Whether text is count quoted texts at most (at least one), apart by blanks.
bool is_quoted_texts(std::string text, int count, std::string& problem) {
    for (int i = 0; i < count; ++i) {
        size_t end = quoted_end(text, problem);
        if (end == std::string::npos) return false;
        size_t next = text.find_first_not_of(" \t", end);
        if (next == std::string::npos) return true;
        text = text.substr(next);
    }
    problem = "has more after its quoted text";
    return false;
}

std::string check_step(const std::string& line) {
    size_t blank = line.find(' ');
    std::string name = line.substr(0, blank);
    size_t argument = blank == std::string::npos ? std::string::npos : line.find_first_not_of(' ', blank);
    std::string rest = argument == std::string::npos ? "" : line.substr(argument);
    const StepForm* form = nullptr;
    std::vector<std::string> names;
    for (const StepForm& candidate : step_forms) {
        names.push_back(candidate.name);
        if (name == candidate.name) form = &candidate;
    }
    if (!form) {
        std::string near = nearest_name(name, names);
        std::string list;
        for (const std::string& known : names) list += (list.empty() ? "" : ", ") + known;
        return "unknown step \"" + name + "\"" + (near.empty() ? "" : " (did you mean " + near + "?)") +
               "; the steps are " + list;
    }
    std::string problem;
    if (name == "answer") {
        if (rest.empty()) return "";
        if (rest.compare(0, 8, "decline ") != 0) return "answer takes nothing, or decline \"TITLE\"";
        std::string title = rest.substr(rest.find_first_not_of(' ', 7));
        return is_quoted_texts(title, 1, problem) ? "" : "answer decline " + problem;
    }
    switch (form->argument) {
        case StepForm::bare:
            return rest.empty() ? "" : name + " takes nothing after it";
        case StepForm::quoted:
            // run "COMMAND LINE" ["FILE"]
            return is_quoted_texts(rest, name == "run" ? 2 : 1, problem) ? "" : name + " " + problem;
        case StepForm::word:
            if (rest.empty()) return name + " needs " + (name == "press" ? "a button's caption or #ID" : "a value");
            if (name == "env" && rest.find('=') == std::string::npos) return "env needs NAME=VALUE";
            return "";
        case StepForm::number:
            if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos)
                return name + " needs a whole number of milliseconds";
            return "";
    }
    return "";
}

}  // namespace

std::vector<std::string> check_answer_script(const std::string& text, const std::string& file) {
    std::vector<std::string> problems;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string step = line.substr(start);
        while (!step.empty() && (step.back() == ' ' || step.back() == '\t')) step.pop_back();
        std::string problem = check_step(step);
        if (!problem.empty()) problems.push_back(file + ":" + std::to_string(number) + ": " + problem);
    }
    return problems;
}

const std::vector<AnswerStep>& answer_steps() {
    static const std::vector<AnswerStep> steps(std::begin(answer_steps_table), std::end(answer_steps_table));
    return steps;
}

const AnswerStep* find_answer_step(const std::string& name) {
    for (const AnswerStep& step : answer_steps())
        if (name == step.name) return &step;
    return nullptr;
}
