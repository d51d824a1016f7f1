// `sea try --report FILE.html`: the try's report as one page that a CI job
// keeps as an artefact and a reviewer opens in any browser. Nothing lies
// outside the page (no network, no other file): the style is in it and the
// pictures are inline as data: URIs. The try feeds it the sections it
// prints, as it prints them; every section has a stable id (verdict, notes,
// installer, uninstaller, pictures, added, fonts, kept, left, lost, info; an
// upgrade's page has old-installer, new-installer and the upgrade's lists in
// place of installer and added), so that a script finds it in the page's
// DOM, and a section that the run did not reach is there and says so.
#pragma once

#include "builder/pictures.h"

#include <string>
#include <vector>

// One entry of a list of changes as the text report shows it: '+' for what
// is new, '-' for what is gone, '~' for what changed; the text in UTF-8.
struct PageEntry {
    char mark;
    std::string text;
};

class TryPage {
public:
    // setup: the installer as the command line names it; pictures: the
    // folder of --pictures, empty when no pictures are taken; upgrade: the
    // try installs an old version first (--over).
    TryPage(const std::string& setup, const std::string& pictures, bool upgrade = false);

    // A message of the run, in the order printed.
    void note(const std::string& message);
    // A warning of the run, which the verdict names whatever the status.
    void warning(const std::string& message);
    // What a program showed: id "installer" or "uninstaller" (another id
    // for another program), who as the report names it ("The installer"),
    // and whether it ended as its script expects.
    void transcript(const std::string& id, const std::string& who, const std::vector<std::string>& lines,
                    bool ended);
    // The pictures of who's windows ("installer"), as listed in the text
    // report; their files are read from the pictures folder.
    void pictures(const std::string& who, const std::vector<Picture>& listed);
    // A list of changes; title as the text report has it, without the count.
    void changes(const std::string& id, const std::string& title, const std::vector<PageEntry>& entries);
    // The installer's `sea info` text, or why it cannot be read.
    void info(const std::string& text);
    // What ended the try before its end.
    void failure(const std::string& message);

    // The page, for a try that exits with status.
    std::string html(int status) const;

private:
    struct Transcript {
        std::string id, who;
        std::vector<std::string> lines;
        bool ended;
    };
    struct Changes {
        std::string id, title;
        std::vector<PageEntry> entries;
    };
    struct Pictures {
        std::string who;
        std::vector<Picture> listed;
    };

    const Changes* find_changes(const std::string& id) const;
    bool transcribed(const std::string& id) const;
    std::string verdict_html(int status) const;
    std::string warnings_html() const;
    std::string transcripts_html() const;
    std::string pictures_html() const;
    std::string picture_html(const Picture& picture) const;
    std::string changes_html() const;

    std::string setup_, folder_, info_, failure_;
    bool upgrade_;
    std::vector<std::string> notes_, warnings_;
    std::vector<Transcript> transcripts_;
    std::vector<Pictures> pictures_;
    std::vector<Changes> changes_;
};

// A section's id from its title or a program's name: lower case, without a
// leading "the ", every run of other characters than letters and digits
// made one '-' ("The old installer" is "old-installer").
std::string page_id(const std::string& title);

// Text for HTML: & < > " and ' as entities; the rest as it is.
std::string html_text(const std::string& text);

// RFC 4648 base64, padded, on one line.
std::string base64(const std::string& bytes);

// Empty when the page can be written to path; else why not, as `sea try`
// refuses it before Wine starts. Leaves no file that was not there.
std::string report_path_problem(const std::string& path);

// Writes the page; false, with the reason in problem, when it cannot.
bool write_report_page(const std::string& path, const std::string& html, std::string& problem);
