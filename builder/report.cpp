// The report page of `sea try`. Every text on it comes from the try (names
// and values out of the prefix, the boxes' texts, the pictures' titles): all
// of it goes through html_text, so that a product cannot put markup, a
// script or a link into the page its reviewer opens. The layout is the
// order of a run: the verdict first, for the reviewer in a hurry, then the
// programs' transcripts, their pictures, what changed, and the installer's
// header last.
#include "builder/report.h"

#include "builder/ansi.h"
#include "builder/try.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The lists that every page has, in the order shown, each with the
// program whose run it follows: a list is "nothing" once that program
// has run, and "not reached" before.
struct KnownList {
    const char* id;
    const char* title;
    const char* after;
};
const char kept_title[] =
    "Kept on purpose (folders above the installation folder, the system's key of shared-file counts)";
const char left_title[] = "The uninstallation left behind";
const char lost_title[] = "What was there before the installation and is gone or changed after the uninstallation";
const KnownList known_lists[] = {
    {"added", "The installation added", "installer"},
    {"fonts", "Fonts registered", "installer"},
    {"kept", kept_title, "uninstaller"},
    {"left", left_title, "uninstaller"},
    {"lost", lost_title, "uninstaller"},
};
// An upgrade's: the old installation's, the upgrade's in place of what one
// installation added, then the same.
const KnownList upgrade_lists[] = {
    {"old-added", "The old installation added", "old-installer"},
    {"upgrade-replaced", "The upgrade replaced", "new-installer"},
    {"upgrade-added", "The upgrade added", "new-installer"},
    {"upgrade-removed", "The upgrade removed", "new-installer"},
    {"upgrade-left", "The upgrade left the old installation's files as they were (untouched, or written again the same)",
     "new-installer"},
    {"upgrade-registry", "The upgrade changed in the registry", "new-installer"},
    {"upgrade-counts", "Shared-file counts before and after the upgrade", "new-installer"},
    {"fonts", "Fonts registered", "new-installer"},
    {"kept", kept_title, "uninstaller"},
    {"left", left_title, "uninstaller"},
    {"lost", lost_title, "uninstaller"},
};

const char style[] =
    "body{font:15px/1.45 system-ui,sans-serif;margin:2em auto;max-width:72em;padding:0 1em;color:#222}"
    "h1{font-size:1.5em}h2{font-size:1.15em;margin:1.6em 0 .4em}h3{font-size:1em}"
    "section{border-left:4px solid #ccc;padding:.1em 1em .6em;margin:1.2em 0}"
    "pre,ul.changes{font:13px/1.4 ui-monospace,monospace;background:#f6f6f6;padding:.6em;overflow-x:auto}"
    "pre{white-space:pre-wrap}ul.changes{list-style:none}"
    "#verdict.passed{border-color:#2a7}#verdict.failed{border-color:#c33}"
    ".status{font-weight:bold}.failed .status{color:#b22}.passed .status{color:#185}"
    "section.found{border-color:#c33}li.left,li.lost{color:#a11}section.warned{border-color:#d90}"
    "ul.warnings li{color:#850}"
    ".not-reached,.missing{color:#777;font-style:italic}"
    "figure{display:inline-block;margin:.4em;vertical-align:top}"
    "figure img{max-width:min(100%,640px);height:auto;border:1px solid #999}figcaption{font-size:13px}";

std::string entry_kind(char mark) {
    return mark == '+' ? "added" : mark == '-' ? "removed" : mark == '=' ? "same" : "changed";
}

std::string list_html(const std::string& id, const std::string& title, const std::vector<PageEntry>& entries) {
    // A leftover or a loss is a fault; a list of them is marked as found.
    // What an upgrade left that the new version no longer ships is a
    // warning's list.
    bool fault = !entries.empty() && (id == "left" || id == "lost" || id == "counts");
    bool warned = !entries.empty() && id == "upgrade-dropped";
    std::string html = "<section id=\"" + html_text(id) + "\" class=\"changes" + (fault ? " found" : "") +
                       (warned ? " warned" : "") + "\"><h2>" + html_text(title) + " (" + std::to_string(entries.size()) + ")</h2>\n";
    if (entries.empty()) return html + "<p>Nothing.</p></section>\n";
    html += "<ul class=\"changes\">\n";
    for (const PageEntry& entry : entries) {
        std::string kind = entry_kind(entry.mark);
        html += "<li class=\"" + (id == kind ? kind : html_text(id) + " " + kind) + "\">" +
                html_text(std::string(1, entry.mark) + " " + entry.text) + "</li>\n";
    }
    return html + "</ul></section>\n";
}

std::string not_reached(const std::string& id, const std::string& title) {
    return "<section id=\"" + id + "\"><h2>" + html_text(title) +
           "</h2><p class=\"not-reached\">Not reached: the try ended before this step.</p></section>\n";
}

}  // namespace

std::string page_id(const std::string& title) {
    std::string lower;
    for (char c : title) lower += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.compare(0, 4, "the ") == 0) lower.erase(0, 4);
    std::string id;
    for (char c : lower) {
        if (isalnum(static_cast<unsigned char>(c))) {
            id += c;
        } else if (!id.empty() && id.back() != '-') {
            id += '-';
        }
    }
    while (!id.empty() && id.back() == '-') id.pop_back();
    return id.empty() ? "section" : id;
}

std::string html_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned long group = static_cast<unsigned char>(bytes[i]) << 16 |
                              static_cast<unsigned char>(bytes[i + 1]) << 8 | static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += digits[group >> shift & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest) {
        unsigned long group = static_cast<unsigned long>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) group |= static_cast<unsigned long>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += digits[group >> 18 & 63];
        out += digits[group >> 12 & 63];
        out += rest == 2 ? digits[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

TryPage::TryPage(const std::string& setup, const std::string& pictures, bool upgrade)
    : setup_(setup), folder_(pictures), upgrade_(upgrade) {}

void TryPage::note(const std::string& message) { notes_.push_back(message); }

void TryPage::warning(const std::string& message) { warnings_.push_back(message); }

void TryPage::transcript(const std::string& id, const std::string& who, const std::vector<std::string>& lines,
                         bool ended) {
    transcripts_.push_back({id, who, lines, ended});
}

void TryPage::pictures(const std::string& who, const std::vector<Picture>& listed) {
    pictures_.push_back({who, listed});
}

void TryPage::changes(const std::string& id, const std::string& title, const std::vector<PageEntry>& entries) {
    changes_.push_back({id, title, entries});
}

void TryPage::info(const std::string& text) { info_ = text; }

void TryPage::failure(const std::string& message) { failure_ = message; }

const TryPage::Changes* TryPage::find_changes(const std::string& id) const {
    for (const Changes& list : changes_)
        if (list.id == id) return &list;
    return nullptr;
}

bool TryPage::transcribed(const std::string& id) const {
    for (const Transcript& transcript : transcripts_)
        if (transcript.id == id) return true;
    return false;
}

// The exit status and what it means; for a failure, every reason that the
// page can name, or else the run's last message (a cancelled installation,
// no uninstaller registered), which is where the text report gives it.
std::string TryPage::verdict_html(int status) const {
    std::string html = "<section id=\"verdict\" class=\"" + std::string(status == 0 ? "passed" : "failed") +
                       (warnings_.empty() ? "" : " warned") + "\" data-status=\"" + std::to_string(status) +
                       "\"><h2>Verdict</h2>\n";
    if (status == 0)
        return html + "<p class=\"status\">Exit status 0: the uninstallation left nothing behind, and nothing that "
                      "was there before is gone.</p>\n" + warnings_html() + "</section>\n";
    html += "<p class=\"status\">Exit status " + std::to_string(status) + ": the try failed.</p>\n";
    std::vector<std::string> reasons;
    if (!failure_.empty()) reasons.push_back(failure_);
    if (const Changes* left = find_changes("left")) {
        if (!left->entries.empty())
            reasons.push_back("The uninstallation left behind " + std::to_string(left->entries.size()) +
                              (left->entries.size() == 1 ? " entry" : " entries") + " that it should have removed.");
    }
    if (const Changes* lost = find_changes("lost")) {
        if (!lost->entries.empty())
            reasons.push_back(std::to_string(lost->entries.size()) +
                              (lost->entries.size() == 1 ? " entry that was" : " entries that were") +
                              " there before the installation " + (lost->entries.size() == 1 ? "is" : "are") +
                              " gone or changed after the uninstallation.");
    }
    for (const Transcript& transcript : transcripts_) {
        if (!transcript.ended) reasons.push_back(transcript.who + " did not end as its script expects.");
    }
    if (reasons.empty() && !notes_.empty()) reasons.push_back(notes_.back());
    html += "<ul class=\"reasons\">\n";
    for (const std::string& reason : reasons) html += "<li>" + html_text(reason) + "</li>\n";
    return html + "</ul>\n" + warnings_html() + "</section>\n";
}

// Warnings do not change the status; the verdict names them either way.
std::string TryPage::warnings_html() const {
    if (warnings_.empty()) return "";
    std::string html = "<p>" + std::string(warnings_.size() == 1 ? "One warning" : std::to_string(warnings_.size()) +
                                                                                      " warnings") +
                       ":</p>\n<ul class=\"warnings\">\n";
    for (const std::string& warning : warnings_) html += "<li>" + html_text(warning) + "</li>\n";
    return html + "</ul>\n";
}

// The installer's and the uninstaller's transcripts always have their
// sections; another program's (an earlier version's) comes in its order.
std::string TryPage::transcripts_html() const {
    std::string html;
    for (const Transcript& transcript : transcripts_) {
        html += "<section id=\"" + html_text(transcript.id) + "\" class=\"transcript\"><h2>" +
                html_text(transcript.who) + " showed</h2>\n<pre>";
        for (const std::string& line : transcript.lines) html += html_text(line) + "\n";
        html += "</pre>\n";
        if (!transcript.ended) html += "<p class=\"missing\">It did not end as its script expects.</p>\n";
        html += "</section>\n";
    }
    static const char* const plain[] = {"installer", "uninstaller"};
    static const char* const upgrade[] = {"old-installer", "new-installer", "uninstaller"};
    for (const char* id : upgrade_ ? std::vector<const char*>(upgrade, upgrade + 3)
                                   : std::vector<const char*>(plain, plain + 2)) {
        if (transcribed(id)) continue;
        std::string who = id;
        std::replace(who.begin(), who.end(), '-', ' ');
        html += "<section id=\"" + std::string(id) + "\" class=\"transcript\"><h2>The " + who +
                "</h2><p class=\"not-reached\">Not run: the try ended before it.</p></section>\n";
    }
    return html;
}

std::string TryPage::picture_html(const Picture& picture) const {
    std::string title = html_text(shown_utf8(picture.title));
    std::string file = html_text(shown_utf8(picture.file));
    char number[16];
    snprintf(number, sizeof number, "%02d", picture.number);
    if (picture.file.empty())
        return "<p class=\"missing\">" + std::string(number) + " \"" + title + "\": no picture, " +
               html_text(picture.problem) + "</p>\n";
    std::string bytes = read_file_text((fs::path(folder_) / picture.file).string());
    long width = 0, height = 0;
    if (!png_size(bytes, width, height))
        return "<p class=\"missing\">" + file + ": no PNG in " + html_text(folder_) + "</p>\n";
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    return "<figure><img src=\"data:image/png;base64," + base64(bytes) + "\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" alt=\"" + title + "\" title=\"" + file +
           "\"><figcaption>" + file + "  (" + size + ")</figcaption></figure>\n";
}

std::string TryPage::pictures_html() const {
    std::string html = "<section id=\"pictures\"><h2>Pictures</h2>\n";
    if (folder_.empty())
        return html + "<p>None were taken (<code>sea try --pictures DIR</code> takes them).</p></section>\n";
    html += "<p>Pictures are Wine's rendering with its fonts: wrapping may differ on Windows. Their files are in " +
            html_text(folder_) + ".</p>\n";
    if (pictures_.empty()) html += "<p class=\"not-reached\">None: the try ended before the installer ran.</p>\n";
    for (const Pictures& group : pictures_) {
        html += "<h3>Pictures of the " + html_text(group.who) + "'s windows (" + std::to_string(group.listed.size()) +
                ")</h3>\n";
        if (group.listed.empty())
            html += "<p>No window of the " + html_text(group.who) + " stayed long enough to be pictured.</p>\n";
        for (const Picture& picture : group.listed) html += picture_html(picture);
    }
    return html + "</section>\n";
}

// The lists in the order fed, with each of the known lists that was not fed
// put in its own place: a try that an earlier version's installation
// precedes adds lists of its own before them.
std::string TryPage::changes_html() const {
    std::string html;
    const KnownList* lists = upgrade_ ? upgrade_lists : known_lists;
    const size_t known = upgrade_ ? sizeof upgrade_lists / sizeof upgrade_lists[0]
                                  : sizeof known_lists / sizeof known_lists[0];
    size_t placed = 0;
    auto place_until = [&](size_t end) {
        for (; placed < end; ++placed) {
            const KnownList& list = lists[placed];
            if (find_changes(list.id)) continue;
            html += transcribed(list.after) ? list_html(list.id, list.title, {}) : not_reached(list.id, list.title);
        }
    };
    for (const Changes& list : changes_) {
        for (size_t k = 0; k < known; ++k)
            if (list.id == lists[k].id) place_until(k + 1);
        html += list_html(list.id, list.title, list.entries);
    }
    place_until(known);
    return html;
}

std::string TryPage::html(int status) const {
    std::string title = "sea try: " + setup_;
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" + html_text(title) +
                       "</title>\n<style>" + style + "</style></head>\n<body>\n<h1>" + html_text(title) + "</h1>\n";
    html += verdict_html(status);
    html += "<section id=\"notes\"><h2>The run</h2>\n<ul>\n";
    for (const std::string& note : notes_) html += "<li>" + html_text(note) + "</li>\n";
    html += "</ul></section>\n";
    html += transcripts_html();
    html += pictures_html();
    html += changes_html();
    html += "<section id=\"info\"><h2>The installer (sea info)</h2>\n<pre>" + html_text(info_) + "</pre></section>\n";
    return html + "</body></html>\n";
}

std::string report_path_problem(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error))
        return "--report " + path + ": is a folder; give the page's file name, such as " +
               (fs::path(path) / "try.html").string();
    bool existed = fs::exists(path, error);
    FILE* out = fopen(path.c_str(), "ab");
    if (!out) return "--report " + path + ": cannot be written (" + strerror(errno) + ")";
    fclose(out);
    if (!existed) fs::remove(path, error);
    return "";
}

bool write_report_page(const std::string& path, const std::string& html, std::string& problem) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(html.data(), static_cast<std::streamsize>(html.size()));
    out.close();
    if (out) return true;
    problem = "the report page cannot be written to " + path;
    return false;
}
