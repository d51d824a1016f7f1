// The robot: runs a program inside the Wine sandbox, records every box and
// dialog that the program shows as a transcript, and answers them from a
// script. Scenario tests compare its transcript with the expected one.
//
// The script comes on standard input, one step a line:
//   run "COMMAND LINE" ["FILE"]
//                        (a later run first waits for the program before to
//                        end and writes its exit code)
//                        start the program (C escapes, \uXXXX for a
//                        character beyond the code page; must come first),
//                        from FILE when given, else from the line's first
//                        word, through CreateProcessW as the shell starts a
//                        file that is double-clicked
//   expect               wait for the next dialog window of the program and
//                        record its title, texts and buttons; it becomes the
//                        current window
//   press CAPTION        press a button of the current window by caption
//                        (without its & marker) or by ID as #N; with
//                        choices A|B|C, the first that the window has
//   esc                  send the Esc key to the current window
//   close                send the close command to the current window
//   leave                leave the current window open and go on
//   folder "PATH"        select the existing folder PATH in the current
//                        window, the shell's folder dialog, as a browse
//                        callback does (BFFM_SETSELECTIONA), or by its item
//                        of the tree where Wine's dialog does not find it
//                        so; Wine's dialog takes no typed path
//   pass TITLE           from now on, let dialogs titled TITLE come and go
//                        unrecorded (the progress dialog of an automatic run)
//   hold "FILE"          keep FILE open until the robot ends (or release),
//                        shared for reading only: a file that another
//                        program holds, which cannot be written or deleted
//   release              close the files held so far
//   read TITLE           record the texts of the program's visible window of
//                        that title as they are now (the progress dialog
//                        behind a question, say), without making it current
//   class NAME           record whether the program has a window of class
//                        NAME, its rectangle and the screen's size
//   sleep MS             wait
//   answer [decline "TITLE"]
//                        answer every box and dialog the program shows until
//                        it ends, each recorded as expect records it, with
//                        the button that goes on, chosen by the installer's
//                        and uninstaller's titles (their order varies): Yes,
//                        the licence's accept and the readme's continue,
//                        OK; No where Yes would overwrite a newer file or
//                        abort; OK, Yes or the first button elsewhere. With
//                        decline, the first window titled TITLE gets the
//                        button that stops instead (No, Cancel, decline)
//   link "FILE.lnk"      record where a shortcut points, as the shell reads
//                        it: its target, arguments and working folder (no
//                        run needed); these records are in UTF-8
//   launch "FILE.lnk"    start a shortcut as the shell starts a double-clicked
//                        one, wait for its program's first window (pictured
//                        with --pictures), close it (WM_CLOSE, then ended),
//                        and record what happened: the window's title, or
//                        the program's exit code if it ended without one, or
//                        why it could not start (no run needed)
//   fontchange           record how many WM_FONTCHANGE broadcasts a
//                        top-level window of the robot's own has received
//                        since the program started
//   env NAME=VALUE       give the programs started from now on this
//                        environment variable (an empty VALUE removes it):
//                        SEA_FAULTS for the fault-test stub
//   screen WxH           (before run) give the robot and the program a
//                        screen of their own of that size: a Wine desktop
//                        whose size comes from the registry
// Lines starting with # and blank lines are skipped. Before the first program
// starts, the robot starts Wine's desktop process and waits until it is ready
// (see await_desktop). After the last step the
// robot waits for the program to end, writes "exit N", lets held files go,
// waits for every process that the programs started (a job holds them all)
// and returns N. Any
// failure (a time-out, the program ending early, an unexpected window) is
// written as an "error" line naming what was awaited, the program is ended,
// and the robot returns 255. Each wait lasts up to --timeout SECONDS (60 by
// default): a slow machine makes a run longer, never a different transcript.
//
// With --desktop-held the robot leaves that start out: a keeper (below)
// serves the desktop for the session already, and Wine's desktop process
// costs a start of its own each time (a desktop of the robot's own, from a
// "screen" step, is still started).
//
// With --hold-desktop the robot runs no script: it starts Wine's desktop
// process, writes "ready" and waits until it is ended, a program that uses
// the desktop for as long as a Wine session lasts (tools/wine-sandbox
// session).
//
// With --pictures FOLDER (a folder that the host watches), every visible
// top-level window of the program is shown to the host once, in the order
// the windows came: while the robot waits for a window, for the program's
// end or in a sleep step, a new window is given the time to be painted, the
// program is held still, and the robot writes FOLDER\window.txt (its title
// in UTF-8, its rectangle, Wine's X window for it and whether it is
// painted) and waits until the host has taken its picture and removed the
// file. The transcript stays the same.
#include <windows.h>
#include <tlhelp32.h>

#include <shellapi.h>
#include <shlobj.h>

#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int robot_failure = 255;
DWORD step_timeout_ms = 60000;

PROCESS_INFORMATION child;
// Every program the script runs, and whatever it starts in turn (the
// uninstaller's self-removal batch, say), belongs to this job: the robot ends
// only once they all have, so that the prefix is idle when it is done even
// while the prefix's server stays up for the next run.
HANDLE programs_job;
char desktop_name[64];  // empty: the program shares the robot's desktop
bool desktop_held;      // the session's keeper serves the default desktop
HWND current_window;
HWND seen_windows[256];
int seen_count;
char pictures_folder[MAX_PATH];  // empty: no pictures are taken
HWND pictured_windows[256];
int pictured_count;

void write_line(const char* text) {
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// Where a step is, for the messages: its line of the script, counted from
// a "#line N FILE" comment where the script has one (sea try puts its own
// steps in front of a packager's file).
char script_file[MAX_PATH];

const char* where(int line) {
    static char text[MAX_PATH + 32];
    if (script_file[0]) snprintf(text, sizeof text, "%s, line %d", script_file, line);
    else snprintf(text, sizeof text, "line %d", line);
    return text;
}

// A window's record is gathered as text first, so that two readings can be
// compared before one of them goes into the transcript.
struct Record {
    char* text;
    size_t size, room;
};

void append(Record& record, const char* text, size_t n) {
    if (record.size + n + 1 > record.room) {
        while (record.size + n + 1 > record.room) record.room = record.room ? 2 * record.room : 4096;
        record.text = static_cast<char*>(realloc(record.text, record.room));
    }
    memcpy(record.text + record.size, text, n);
    record.size += n;
    record.text[record.size] = 0;
}

void append(Record& record, const char* text) { append(record, text, strlen(text)); }

// C notation, so that expected transcripts read like the texts they check.
void append_quoted(Record& record, const char* prefix, const char* text) {
    append(record, prefix);
    append(record, "\"");
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        char escaped[8];
        switch (*p) {
            case '\r': append(record, "\\r"); break;
            case '\n': append(record, "\\n"); break;
            case '\t': append(record, "\\t"); break;
            case '"': append(record, "\\\""); break;
            case '\\': append(record, "\\\\"); break;
            default:
                if (*p < 0x20 || *p == 0x7F) snprintf(escaped, sizeof escaped, "\\x%02x", *p);
                else snprintf(escaped, sizeof escaped, "%c", *p);
                append(record, escaped);
        }
    }
    append(record, "\"\n");
}

[[noreturn]] void fail(const char* format, ...) {
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    fprintf(stdout, "error %s\n", message);
    fflush(stdout);
    fprintf(stderr, "robot: %s\n", message);
    if (child.hProcess) TerminateProcess(child.hProcess, robot_failure);
    if (programs_job) TerminateJobObject(programs_job, robot_failure);
    ExitProcess(robot_failure);
}

bool child_running() { return WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT; }

DWORD child_exit_code() {
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    return code;
}

HANDLE held_files[16];
int held_count;

const char* passed_titles[16];
int passed_count;

bool is_passed(HWND window) {
    char title[256];
    title[0] = 0;
    GetWindowTextA(window, title, sizeof title);
    for (int i = 0; i < passed_count; ++i)
        if (strcmp(passed_titles[i], title) == 0) return true;
    return false;
}

bool was_seen(HWND window) {
    for (int i = 0; i < seen_count; ++i)
        if (seen_windows[i] == window) return true;
    return false;
}

struct WindowQuery {
    const char* class_name;  // null: any dialog that was not seen yet
    HWND found;
};

BOOL CALLBACK match_window(HWND window, LPARAM parameter) {
    WindowQuery* query = reinterpret_cast<WindowQuery*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != child.dwProcessId) return TRUE;
    char name[256];
    GetClassNameA(window, name, sizeof name);
    if (query->class_name) {
        if (_stricmp(name, query->class_name) != 0) return TRUE;
    } else {
        if (strcmp(name, "#32770") != 0 || !IsWindowVisible(window) || was_seen(window)) return TRUE;
        if (is_passed(window)) return TRUE;
    }
    query->found = window;
    return FALSE;
}

HWND find_window(const char* class_name) {
    WindowQuery query = {class_name, nullptr};
    EnumWindows(match_window, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

struct TitleQuery {
    const char* title;
    HWND found;
};

BOOL CALLBACK match_title(HWND window, LPARAM parameter) {
    TitleQuery* query = reinterpret_cast<TitleQuery*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char title[256];
    title[0] = 0;
    GetWindowTextA(window, title, sizeof title);
    if (process != child.dwProcessId || !IsWindowVisible(window) || strcmp(title, query->title) != 0) return TRUE;
    query->found = window;
    return FALSE;
}

void strip_accelerator(char* text) {
    char* out = text;
    for (char* p = text; *p; ++p)
        if (*p != '&') *out++ = *p;
    *out = 0;
}

// Texts first, then buttons, then any other control, each in the window's
// own order: transcripts then read like the box on the screen.
enum ControlGroup { texts, buttons, others };

struct ControlVisit {
    ControlGroup group;
    Record* record;
};

BOOL CALLBACK record_control(HWND control, LPARAM parameter) {
    ControlVisit* visit = reinterpret_cast<ControlVisit*>(parameter);
    ControlGroup group = visit->group;
    Record& record = *visit->record;
    char name[64];
    char text[8192];
    GetClassNameA(control, name, sizeof name);
    text[0] = 0;
    GetWindowTextA(control, text, sizeof text);
    bool is_static = _stricmp(name, "Static") == 0;
    bool is_edit = _stricmp(name, "Edit") == 0;
    bool is_button = _stricmp(name, "Button") == 0;
    if (group == texts && is_static) {
        if (text[0]) append_quoted(record, "  text ", text);
    } else if (group == texts && is_edit) {
        // An edit control's text may be long; WM_GETTEXT takes it whole.
        LRESULT length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
        char* whole = static_cast<char*>(malloc(length + 1));
        SendMessageA(control, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(whole));
        whole[length] = 0;
        append_quoted(record, "  edit ", whole);
        free(whole);
    } else if (group == buttons && is_button) {
        strip_accelerator(text);
        append_quoted(record, "  button ", text);
    } else if (group == others && !is_static && !is_edit && !is_button) {
        char line[128];
        snprintf(line, sizeof line, "  control %s #%d\n", name, GetDlgCtrlID(control));
        append(record, line);
    }
    return TRUE;
}

void read_window(HWND window, Record& record) {
    record.size = 0;
    append(record, "");
    char title[1024];
    title[0] = 0;
    GetWindowTextA(window, title, sizeof title);
    append_quoted(record, "window ", title);
    const ControlGroup groups[] = {texts, buttons, others};
    for (ControlGroup group : groups) {
        ControlVisit visit = {group, &record};
        EnumChildWindows(window, record_control, reinterpret_cast<LPARAM>(&visit));
    }
}

// A box may still be laying out or filling its controls when it first
// shows, and how long that takes depends on the machine: the window is read
// until two readings 100 ms apart agree. One that keeps changing (a
// progress display) is taken as it stands after two seconds.
void record_window(HWND window) {
    static Record reading, previous;
    read_window(window, previous);
    for (DWORD start = GetTickCount();;) {
        Sleep(100);
        read_window(window, reading);
        if (strcmp(reading.text, previous.text) == 0 || GetTickCount() - start > 2000) break;
        Record swap = previous;
        previous = reading;
        reading = swap;
    }
    fputs(reading.text, stdout);
    fflush(stdout);
}

bool was_pictured(HWND window) {
    for (int i = 0; i < pictured_count; ++i)
        if (pictured_windows[i] == window) return true;
    return false;
}

struct NewWindows {
    HWND list[64];
    int count;
};

BOOL CALLBACK collect_new_window(HWND window, LPARAM parameter) {
    NewWindows* found = reinterpret_cast<NewWindows*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    RECT rect;
    if (process != child.dwProcessId || !IsWindowVisible(window) || was_pictured(window) ||
        !GetWindowRect(window, &rect) || rect.right <= rect.left || rect.bottom <= rect.top)
        return TRUE;
    if (found->count < 64) found->list[found->count++] = window;
    return TRUE;
}

// Held still, the program can neither repaint nor close the window while the
// host takes its picture.
void hold_program(bool hold) {
    HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (threads == INVALID_HANDLE_VALUE) return;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry)) {
        if (entry.th32OwnerProcessID != child.dwProcessId) continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        if (hold) SuspendThread(thread);
        else ResumeThread(thread);
        CloseHandle(thread);
    }
    CloseHandle(threads);
}

// The request's lines: title "UTF-8", rect LEFT TOP RIGHT BOTTOM, x11 ID,
// painted 0|1.
void ask_for_picture(HWND window, bool painted) {
    wchar_t wide[1024];
    wide[0] = 0;
    GetWindowTextW(window, wide, 1024);
    char title[4096];
    if (!WideCharToMultiByte(CP_UTF8, 0, wide, -1, title, sizeof title, nullptr, nullptr)) title[0] = 0;
    Record request = {};
    append_quoted(request, "title ", title);
    RECT rect;
    GetWindowRect(window, &rect);
    // Wine keeps the X window that it draws a window into as this property.
    HANDLE x_window = GetPropA(window, "__wine_x11_whole_window");
    char line[128];
    snprintf(line, sizeof line, "rect %ld %ld %ld %ld\nx11 %llu\npainted %d\n", rect.left, rect.top, rect.right,
             rect.bottom, static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(x_window)), painted ? 1 : 0);
    append(request, line);
    char path[MAX_PATH + 16], written[MAX_PATH + 16];
    snprintf(path, sizeof path, "%s\\window.txt", pictures_folder);
    snprintf(written, sizeof written, "%s\\window.new", pictures_folder);
    HANDLE file = CreateFileA(written, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    bool wrote = file != INVALID_HANDLE_VALUE && WriteFile(file, request.text, request.size, &done, nullptr) &&
                 done == request.size;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    free(request.text);
    // Renamed once whole, so that the host never reads half a request.
    if (!wrote || !MoveFileExA(written, path, MOVEFILE_REPLACE_EXISTING)) {
        hold_program(false);
        fail("cannot ask for the picture of window \"%s\" in %s: error %lu", title, pictures_folder, GetLastError());
    }
    for (DWORD start = GetTickCount(); GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; Sleep(20)) {
        if (GetTickCount() - start > step_timeout_ms) {
            hold_program(false);
            fail("timeout after %lu ms waiting for the picture of window \"%s\"", step_timeout_ms, title);
        }
    }
}

BOOL CALLBACK find_unpainted(HWND control, LPARAM parameter) {
    if (!IsWindowVisible(control) || !GetUpdateRect(control, nullptr, FALSE)) return TRUE;
    *reinterpret_cast<bool*>(parameter) = true;
    return FALSE;
}

// Painted, controls and all: nothing of it waits for a WM_PAINT.
bool is_painted(HWND window) {
    bool unpainted = GetUpdateRect(window, nullptr, FALSE) != FALSE;
    if (!unpainted) EnumChildWindows(window, find_unpainted, reinterpret_cast<LPARAM>(&unpainted));
    return !unpainted;
}

bool is_shown(HWND window) { return IsWindow(window) && IsWindowVisible(window); }

// The windows that came since the last look are pictured together, the
// lowest first (a window shown later is in front of those before it), once
// each is painted and the paint can have reached the screen: Wine hands a
// window's drawing to X when its program next waits for messages, at most
// 50 ms apart. Only then is the program held, since a progress dialog may be
// gone within a second. A window gone by then was not there long enough to
// be seen; one that its program leaves unpainted (busy, not taking its
// messages) is shown to the host as such.
// Windows that come while the others are waited for join them, in front:
// a progress dialog shown over a background window that is not yet painted
// is often gone soon after that window is.
void add_new_windows(NewWindows& found) {
    NewWindows newer = {};
    EnumWindows(collect_new_window, reinterpret_cast<LPARAM>(&newer));
    if (newer.count + found.count > 64) newer.count = 64 - found.count;
    for (int i = 0; i < newer.count && pictured_count < 256; ++i) pictured_windows[pictured_count++] = newer.list[i];
    memmove(found.list + newer.count, found.list, found.count * sizeof found.list[0]);
    memcpy(found.list, newer.list, newer.count * sizeof found.list[0]);
    found.count += newer.count;
}

void picture_new_windows() {
    if (!pictures_folder[0] || !child.hProcess) return;
    NewWindows found = {};
    add_new_windows(found);
    if (found.count == 0) return;
    DWORD start = GetTickCount(), painted = 0;
    for (; GetTickCount() - start < 2000; Sleep(10)) {
        int before = found.count;
        add_new_windows(found);
        if (found.count != before) painted = 0;
        bool all = true;
        for (int i = 0; i < found.count; ++i) all = all && (!is_shown(found.list[i]) || is_painted(found.list[i]));
        if (!all) painted = 0;
        else if (!painted) painted = GetTickCount();
        if (painted && GetTickCount() - painted >= 60) break;
    }
    hold_program(true);
    for (int i = found.count - 1; i >= 0; --i) {
        if (is_shown(found.list[i])) ask_for_picture(found.list[i], is_painted(found.list[i]));
    }
    hold_program(false);
}

// Waits for the program's next dialog window and makes it current; false
// when the program ends first and its end may come (answer).
bool next_window(int step, const char* line, bool end_allowed) {
    DWORD start = GetTickCount();
    for (;;) {
        picture_new_windows();
        HWND window = find_window(nullptr);
        if (window) {
            if (seen_count < 256) seen_windows[seen_count++] = window;
            current_window = window;
            record_window(window);
            picture_new_windows();
            return true;
        }
        if (!child_running()) {
            if (end_allowed) return false;
            fail("the program ended with exit code %lu while %s (%s) waited for a window", child_exit_code(),
                 where(step), line);
        }
        if (GetTickCount() - start > step_timeout_ms)
            fail("timeout after %lu ms: %s (%s) waited for a window", step_timeout_ms, where(step), line);
        Sleep(50);
    }
}

void expect_window(int step, const char* line) { next_window(step, line, false); }

void require_current(int step, const char* line) {
    if (!current_window || !IsWindow(current_window))
        fail("%s (%s): there is no current window (closed, or no expect before)", where(step), line);
}

struct ButtonQuery {
    const char* caption;
    int id;
    HWND found;
};

BOOL CALLBACK match_button(HWND control, LPARAM parameter) {
    ButtonQuery* query = reinterpret_cast<ButtonQuery*>(parameter);
    char name[64];
    GetClassNameA(control, name, sizeof name);
    if (_stricmp(name, "Button") != 0) return TRUE;
    if (query->id >= 0) {
        if (GetDlgCtrlID(control) != query->id) return TRUE;
    } else {
        char text[256];
        GetWindowTextA(control, text, sizeof text);
        strip_accelerator(text);
        if (strcmp(text, query->caption) != 0) return TRUE;
    }
    query->found = control;
    return FALSE;
}

// "press Abort|OK" presses the first of the buttons that the window has: a
// script that answers whatever box comes (the damage campaign's).
// Returns the choice that was pressed.
const char* press(int step, const char* line, const char* which) {
    require_current(step, line);
    ButtonQuery query = {nullptr, -1, nullptr};
    static char choices[256];
    snprintf(choices, sizeof choices, "%s", which);
    const char* pressed = nullptr;
    for (char* choice = choices; choice && !query.found;) {
        char* bar = strchr(choice, '|');
        if (bar) *bar = 0;
        query = {choice, choice[0] == '#' ? atoi(choice + 1) : -1, nullptr};
        EnumChildWindows(current_window, match_button, reinterpret_cast<LPARAM>(&query));
        pressed = choice;
        choice = bar ? bar + 1 : nullptr;
    }
    if (!query.found) fail("%s (%s): the current window has no such button", where(step), line);
    // Posted, not sent: the program may open its next box from inside the
    // handler, and a sent message would wait for that box to close.
    PostMessageA(current_window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(query.found), BN_CLICKED),
                 reinterpret_cast<LPARAM>(query.found));
    return pressed;
}

// An answer is posted, so the window may still be there when the next step
// starts: wait for it to go, as long as the machine needs, but not for a
// window that stays open by design (Esc on a dialog that ignores it).
void await_answer() {
    HWND window = current_window;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 1000; Sleep(20)) {
        if (!IsWindow(window) || !IsWindowVisible(window)) return;
    }
}

void send_escape(int step, const char* line) {
    require_current(step, line);
    GUITHREADINFO info;
    info.cbSize = sizeof info;
    HWND target = current_window;
    DWORD thread = GetWindowThreadProcessId(current_window, nullptr);
    if (GetGUIThreadInfo(thread, &info) && info.hwndFocus) target = info.hwndFocus;
    PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageA(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
}

wchar_t* widened(const char* text);

// The buttons that go on and that stop, by the titles of the installer's and
// the uninstaller's boxes and dialogs.
struct Answer {
    const char* title;
    const char* accept;
    const char* decline;
};
const Answer answers[] = {
    {"Self-Extracting Archive v2.4", "Yes", "No"},
    {"End-User License Agreement", "#1001", "#1003"},
    {"Important Information", "#1001", "#1003"},
    {"Browse for Folder", "OK", "Cancel"},
    {"Choosing Installation Directory", "Yes", "No"},
    {"Previous Installation Found", "Yes", "No"},
    // Yes would put an older file over a newer one, or abort.
    {"Replace File?", "No", "Yes"},
    {"Abort", "No", "Yes"},
    {"Uninstall", "Yes|OK", "No|OK"},
    {"Delete shared file?", "Yes", "No"},
    {"Delete Font?", "Yes", "No"},
};

void answer_windows(int step, const char* line, const char* declined) {
    bool decline_due = declined && *declined;
    while (next_window(step, line, true)) {
        char title[256];
        title[0] = 0;
        GetWindowTextA(current_window, title, sizeof title);
        const char* choice = "OK|Yes|#1001";
        for (const Answer& answer : answers)
            if (strcmp(answer.title, title) == 0) choice = answer.accept;
        if (decline_due && strcmp(title, declined) == 0) {
            for (const Answer& answer : answers)
                if (strcmp(answer.title, title) == 0) choice = answer.decline;
            decline_due = false;
        }
        // Written as a script would have named the button.
        fprintf(stdout, "> press %s\n", press(step, line, choice));
        fflush(stdout);
        await_answer();
    }
}

// A shortcut as the shell reads it.
struct Link {
    wchar_t target[MAX_PATH * 2];
    wchar_t arguments[2048];
    wchar_t folder[MAX_PATH * 2];
};

void append_wide(Record& record, const char* prefix, const wchar_t* wide) {
    static char text[8192];
    if (!WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr)) text[0] = 0;
    append_quoted(record, prefix, text);
}

void use_com() {
    static bool ready;
    if (!ready) ready = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

HRESULT read_link(const char* path, Link& link) {
    memset(&link, 0, sizeof link);
    use_com();
    IShellLinkW* shell_link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&shell_link));
    if (FAILED(result)) return result;
    IPersistFile* file = nullptr;
    result = shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) {
        result = file->Load(widened(path), STGM_READ);
        file->Release();
    }
    if (SUCCEEDED(result)) {
        shell_link->GetPath(link.target, MAX_PATH * 2, nullptr, 0);
        shell_link->GetArguments(link.arguments, 2048);
        shell_link->GetWorkingDirectory(link.folder, MAX_PATH * 2);
    }
    shell_link->Release();
    return result;
}

// Lines of a record; false when the shortcut cannot be read.
bool describe_link(Record& record, const char* path, Link& link) {
    HRESULT result = read_link(path, link);
    if (FAILED(result)) {
        char line[64];
        snprintf(line, sizeof line, "  unreadable 0x%08lX\n", static_cast<unsigned long>(result));
        append(record, line);
        return false;
    }
    append_wide(record, "  target ", link.target);
    append_wide(record, "  arguments ", link.arguments);
    append_wide(record, "  folder ", link.folder);
    return true;
}

void record_link(const char* path) {
    Link link;
    Record record = {};
    append_wide(record, "link ", widened(path));
    describe_link(record, path, link);
    fputs(record.text, stdout);
    fflush(stdout);
    free(record.text);
}

BOOL CALLBACK find_program_window(HWND window, LPARAM parameter) {
    HWND* found = reinterpret_cast<HWND*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    RECT rect;
    if (process != child.dwProcessId || !IsWindowVisible(window) || !GetWindowRect(window, &rect) ||
        rect.right <= rect.left || rect.bottom <= rect.top)
        return TRUE;
    *found = window;
    return FALSE;
}

// Started as the shell starts a double-clicked shortcut; while it runs it is
// the robot's program, so that its windows are pictured as any program's.
void launch_link(int step, const char* line, const char* path) {
    if (!programs_job && !(programs_job = CreateJobObjectA(nullptr, nullptr)))
        fail("cannot make the programs' job: error %lu", GetLastError());
    Record record = {};
    append_wide(record, "launch ", widened(path));
    Link link;
    SHELLEXECUTEINFOW execute;
    memset(&execute, 0, sizeof execute);
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    execute.nShow = SW_SHOWNORMAL;
    // The shortcut is read as the shell reads it, and its target started as
    // the shell starts a file: through its type's program where it is no
    // program itself (Wine's start of a shortcut itself runs every target
    // as a program).
    bool read = describe_link(record, path, link);
    execute.lpFile = link.target;
    execute.lpParameters = link.arguments;
    execute.lpDirectory = link.folder[0] ? link.folder : nullptr;
    if (!read) {
        append(record, "  cannot start: the shortcut cannot be read\n");
    } else if (!ShellExecuteExW(&execute)) {
        DWORD error = GetLastError();
        char text[512];
        text[0] = 0;
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                       sizeof text, nullptr);
        for (size_t n = strlen(text); n && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ');)
            text[--n] = 0;
        char line_text[64];
        snprintf(line_text, sizeof line_text, "  cannot start: error %lu ", error);
        append_quoted(record, line_text, text);
    } else if (!execute.hProcess) {
        append(record, "  started, with no process to follow\n");
    } else {
        AssignProcessToJobObject(programs_job, execute.hProcess);
        PROCESS_INFORMATION saved = child;
        memset(&child, 0, sizeof child);
        child.hProcess = execute.hProcess;
        child.dwProcessId = GetProcessId(execute.hProcess);
        HWND window = nullptr;
        DWORD start = GetTickCount();
        while (!window && child_running() && GetTickCount() - start < step_timeout_ms) {
            EnumWindows(find_program_window, reinterpret_cast<LPARAM>(&window));
            if (!window) Sleep(50);
        }
        char text[128];
        if (window) {
            // Its title may still change as it loads what it was started on.
            WaitForInputIdle(child.hProcess, 5000);
            Sleep(200);
            picture_new_windows();
            wchar_t title[512];
            title[0] = 0;
            GetWindowTextW(window, title, 512);
            append_wide(record, "  window ", title);
            PostMessageA(window, WM_CLOSE, 0, 0);
            bool closed = WaitForSingleObject(child.hProcess, 5000) == WAIT_OBJECT_0;
            if (!closed) TerminateProcess(child.hProcess, robot_failure);
            append(record, closed ? "  closed\n" : "  ended, as it did not close\n");
        } else if (!child_running()) {
            snprintf(text, sizeof text, "  ended %lu (0x%08lX)\n", child_exit_code(), child_exit_code());
            append(record, text);
        } else {
            TerminateProcess(child.hProcess, robot_failure);
            snprintf(text, sizeof text, "  no window in %lu ms, ended\n", step_timeout_ms);
            append(record, text);
        }
        WaitForSingleObject(child.hProcess, 5000);
        CloseHandle(child.hProcess);
        child = saved;
    }
    fputs(record.text, stdout);
    fflush(stdout);
    free(record.text);
    (void)step;
    (void)line;
}

// The folder dialog's tree lives in the program's process: an item's text
// is read through a block of the program's memory, which holds the item
// record and the text behind it.
struct TreeReader {
    HWND tree;
    char* remote;
};

void tree_item_text(const TreeReader& reader, LRESULT item, char* text, size_t room) {
    TVITEMA record;
    memset(&record, 0, sizeof record);
    record.mask = TVIF_TEXT;
    record.hItem = reinterpret_cast<HTREEITEM>(item);
    record.pszText = reader.remote + sizeof record;
    record.cchTextMax = MAX_PATH;
    text[0] = 0;
    if (!WriteProcessMemory(child.hProcess, reader.remote, &record, sizeof record, nullptr)) return;
    if (!SendMessageA(reader.tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(reader.remote))) return;
    SIZE_T got = 0;
    ReadProcessMemory(child.hProcess, reader.remote + sizeof record, text, room - 1, &got);
    text[got < room ? got : room - 1] = 0;
}

// A drive's item reads "(C:)" at its end; a folder's is its name.
bool names_part(const char* text, const char* part) {
    size_t length = strlen(text), wanted = strlen(part);
    if (wanted == 2 && part[1] == ':')
        return length >= 4 && text[length - 1] == ')' && _strnicmp(text + length - 3, part, 2) == 0 &&
               text[length - 4] == '(';
    return _stricmp(text, part) == 0;
}

// The item of an existing folder, expanding the tree down to it from the
// drives; 0 when it is not there.
LRESULT find_tree_item(const TreeReader& reader, const char* path) {
    char parts[MAX_PATH];
    snprintf(parts, sizeof parts, "%s", path);
    LRESULT level = SendMessageA(reader.tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    for (char* part = parts; part && *part && level;) {
        char* slash = strchr(part, '\\');
        if (slash) *slash = 0;
        SendMessageA(reader.tree, TVM_EXPAND, TVE_EXPAND, level);
        LRESULT found = 0;
        for (LRESULT item = SendMessageA(reader.tree, TVM_GETNEXTITEM, TVGN_CHILD, level); item && !found;
             item = SendMessageA(reader.tree, TVM_GETNEXTITEM, TVGN_NEXT, item)) {
            char text[MAX_PATH + 1];
            tree_item_text(reader, item, text, sizeof text);
            if (names_part(text, part)) found = item;
        }
        level = found;
        part = slash ? slash + 1 : nullptr;
    }
    return level;
}

// Selects an existing folder in the folder dialog as its callback would,
// with BFFM_SETSELECTIONA and the path written into the program's memory.
// Wine's dialog finds the folder by the path's item list, and under Wine
// it finds some folders that way (C:\windows) and not others (C:\users):
// when the selection is not the folder after it, the robot selects the
// folder's item of the tree, expanded down to it, as a click would. A
// folder that does not exist is refused here, where the script can say
// what went wrong.
void select_folder(int step, const char* line, const char* path) {
    require_current(step, line);
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail("%s (%s): no such folder; the folder dialog selects existing folders only", where(step), line);
    HWND tree = FindWindowExA(current_window, nullptr, "SysTreeView32", nullptr);
    if (!tree) fail("%s (%s): the current window is no folder dialog", where(step), line);
    const UINT set_selection = WM_USER + 102;  // BFFM_SETSELECTIONA
    SIZE_T size = sizeof(TVITEMA) + MAX_PATH + 1;
    char* remote = static_cast<char*>(
        VirtualAllocEx(child.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote || !WriteProcessMemory(child.hProcess, remote, path, strlen(path) + 1, nullptr))
        fail("%s (%s): cannot give the path to the program: error %lu", where(step), line, GetLastError());
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutA(current_window, set_selection, TRUE, reinterpret_cast<LPARAM>(remote), SMTO_NORMAL,
                             step_timeout_ms, &ignored))
        fail("%s (%s): the window does not answer: error %lu", where(step), line, GetLastError());
    TreeReader reader = {tree, remote};
    LRESULT wanted = find_tree_item(reader, path);
    if (!wanted) fail("%s (%s): the folder dialog shows no such folder", where(step), line);
    if (SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) != wanted)
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, wanted);
    VirtualFreeEx(child.hProcess, remote, 0, MEM_RELEASE);
}

void report_class(const char* class_name) {
    HWND window = find_window(class_name);
    int screen_width = GetSystemMetrics(SM_CXSCREEN);
    int screen_height = GetSystemMetrics(SM_CYSCREEN);
    if (!window) {
        fprintf(stdout, "class \"%s\" absent\n", class_name);
    } else {
        RECT rect;
        GetWindowRect(window, &rect);
        fprintf(stdout, "class \"%s\" %s at %ld,%ld size %ldx%ld screen %dx%d\n", class_name,
                IsWindowVisible(window) ? "visible" : "hidden", rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, screen_width, screen_height);
    }
    fflush(stdout);
}

// Reads a C-escaped, double-quoted text; returns what follows it, or null
// when it is malformed.
const char wide_escape = '\x01';  // \uXXXX of a step's text, until widened()

const char* unquote(const char* in, char* out, size_t room) {
    while (*in == ' ') ++in;
    if (*in++ != '"') return nullptr;
    size_t n = 0;
    for (; *in && *in != '"'; ++in) {
        char c = *in;
        if (c == '\\') {
            ++in;
            switch (*in) {
                case 'r': c = '\r'; break;
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case '"': c = '"'; break;
                case '\\': c = '\\'; break;
                case 'u':
                    // Left for widened(), which gives it its character;
                    // marked with a byte no text here holds, since a
                    // backslash and a u (C:\\users) are a path's own.
                    c = wide_escape;
                    break;
                case 'x': {
                    char hex[3] = {in[1], static_cast<char>(in[1] ? in[2] : 0), 0};
                    c = static_cast<char>(strtol(hex, nullptr, 16));
                    in += 2;
                    break;
                }
                default: return nullptr;
            }
        }
        if (n + 1 >= room) return nullptr;
        out[n++] = c;
    }
    out[n] = 0;
    return *in == '"' ? in + 1 : nullptr;
}

char* read_all(FILE* stream) {
    size_t size = 0, room = 4096;
    char* text = static_cast<char*>(malloc(room));
    size_t got;
    while ((got = fread(text + size, 1, room - size - 1, stream)) > 0) {
        size += got;
        if (room - size < 2) text = static_cast<char*>(realloc(text, room *= 2));
    }
    text[size] = 0;
    return text;
}

// A broadcast reaches every top-level window of the desktop, so a window of
// the robot's own, on a thread that does nothing but take messages, sees
// what the program broadcasts. A program's SendMessage to HWND_BROADCAST
// waits for this window too; the thread answers at once.
volatile LONG font_changes;
HANDLE listener_ready;
bool listener_made;

LRESULT CALLBACK listener_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_FONTCHANGE) InterlockedIncrement(&font_changes);
    return DefWindowProcA(window, message, w, l);
}

DWORD WINAPI listen_for_broadcasts(void*) {
    if (desktop_name[0]) {
        HDESK desktop = OpenDesktopA(desktop_name, 0, FALSE, GENERIC_ALL);
        if (desktop) SetThreadDesktop(desktop);
    }
    WNDCLASSA window_class;
    memset(&window_class, 0, sizeof window_class);
    window_class.lpfnWndProc = listener_procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "SEA Robot Listener";
    RegisterClassA(&window_class);
    listener_made = CreateWindowA(window_class.lpszClassName, "robot", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, window_class.hInstance, nullptr) != nullptr;
    SetEvent(listener_ready);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

void start_listener() {
    listener_ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, listen_for_broadcasts, nullptr, 0, nullptr);
    if (!thread || WaitForSingleObject(listener_ready, step_timeout_ms) != WAIT_OBJECT_0 || !listener_made)
        fail("cannot make the window that listens for broadcasts: error %lu", GetLastError());
    CloseHandle(thread);
}

bool script_has_step(const char* script, const char* step) {
    size_t length = strlen(step);
    for (const char* line = script; line; line = strchr(line, '\n')) {
        while (*line == '\n' || *line == ' ' || *line == '\t') ++line;
        if (strncmp(line, step, length) == 0 && (line[length] == 0 || strchr("\r\n ", line[length]))) return true;
    }
    return false;
}

// The step's text as the program is started with it: its bytes in the code
// page, as CreateProcessA would take them, and \uXXXX for a character of
// any other script (a look-alike of a quote or a solidus in a file's name).
wchar_t* widened(const char* text) {
    static wchar_t wide[32768];
    size_t n = 0;
    for (const char* at = text; *at && n + 1 < sizeof wide / sizeof *wide;) {
        if (at[0] == wide_escape && strlen(at) >= 5) {
            char hex[5] = {at[1], at[2], at[3], at[4], 0};
            wide[n++] = static_cast<wchar_t>(strtol(hex, nullptr, 16));
            at += 5;
            continue;
        }
        MultiByteToWideChar(CP_ACP, 0, at, 1, &wide[n++], 1);
        ++at;
    }
    wide[n] = 0;
    return wide;
}

// Under load Wine now and then fails a process's start with an internal error
// (1359) before any of the new process's code has run; the same start a
// moment later succeeds.
bool create_process_retrying(const char* application, char* line, DWORD flags, const char* folder,
                             STARTUPINFOA& startup, PROCESS_INFORMATION& process) {
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessA(application, line, nullptr, nullptr, FALSE, flags, nullptr, folder, &startup, &process))
            return true;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 4) return false;
        Sleep(1000);
    }
}

bool create_process_retrying(const wchar_t* application, wchar_t* line, DWORD flags, STARTUPINFOW& startup,
                             PROCESS_INFORMATION& process) {
    for (int attempt = 0;; ++attempt) {
        if (CreateProcessW(application, line, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &process))
            return true;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 4) return false;
        Sleep(1000);
    }
}

// The program's own file may be named apart from the command line, so that
// a test can give the program a command line naming some other path. Started
// through the wide call, as the shell starts a file that is double-clicked.
void start_program(const char* command_line, const char* application) {
    static wchar_t line[32768];
    static wchar_t application_name[1024];
    lstrcpynW(line, widened(command_line), sizeof line / sizeof *line);
    if (application) lstrcpynW(application_name, widened(application), sizeof application_name / sizeof *application_name);
    static wchar_t desktop[64];
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (desktop_name[0]) {
        MultiByteToWideChar(CP_ACP, 0, desktop_name, -1, desktop, sizeof desktop / sizeof *desktop);
        startup.lpDesktop = desktop;
    }
    if (!programs_job && !(programs_job = CreateJobObjectA(nullptr, nullptr)))
        fail("cannot make the programs' job: error %lu", GetLastError());
    // Suspended until it is in the job, so that nothing it starts escapes.
    if (!create_process_retrying(application ? application_name : nullptr, line, CREATE_SUSPENDED, startup, child))
        fail("cannot start the program: error %lu", GetLastError());
    if (!AssignProcessToJobObject(programs_job, child.hProcess)) {
        DWORD error = GetLastError();
        TerminateProcess(child.hProcess, robot_failure);
        fail("cannot put the program in the programs' job: error %lu", error);
    }
    ResumeThread(child.hThread);
}

// Waits until every process of the job has ended: what the last program left
// running in the background, such as a batch that removes the uninstaller
// once it has ended. Held files are let go first, as the robot's own end
// would let them go.
void await_programs_end() {
    while (held_count > 0) CloseHandle(held_files[--held_count]);
    DWORD start = GetTickCount();
    for (;;) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting;
        if (!QueryInformationJobObject(programs_job, JobObjectBasicAccountingInformation, &accounting,
                                       sizeof accounting, nullptr))
            fail("cannot read the programs' job: error %lu", GetLastError());
        if (accounting.ActiveProcesses == 0) return;
        if (GetTickCount() - start > step_timeout_ms)
            fail("timeout after %lu ms waiting for %lu processes that the program started to end", step_timeout_ms,
                 accounting.ActiveProcesses);
        Sleep(50);
    }
}

// Wine makes a new desktop a window of the size that its registry entry
// names; switching the robot's own thread to it before anything has touched
// the display makes GetSystemMetrics and EnumWindows see it too.
void use_screen(int step, const char* line, const char* size) {
    if (child.hProcess) fail("%s (%s) must come before run", where(step), line);
    int width = 0, height = 0;
    if (sscanf(size, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
        fail("%s: bad screen size: %s", where(step), line);
    snprintf(desktop_name, sizeof desktop_name, "sea-robot-%dx%d", width, height);
    char value[32];
    snprintf(value, sizeof value, "%dx%d", width, height);
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        fail("%s (%s): cannot write the desktop's size to the registry", where(step), line);
    RegSetValueExA(key, desktop_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), strlen(value) + 1);
    RegCloseKey(key);
    HDESK desktop = CreateDesktopA(desktop_name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!desktop || !SetThreadDesktop(desktop))
        fail("%s (%s): cannot make the desktop: error %lu", where(step), line, GetLastError());
}

// Wine starts its desktop process (explorer.exe /desktop) for the first
// program of a session that makes a window, and waits ten seconds for it to
// be ready; a program that finds it not ready by then has no window driver
// for the rest of its life, so that even its fatal box fails and it ends with
// exit code 1, unseen. A loaded machine can take longer than that. So the
// robot starts the desktop process itself, as Wine would, before the program,
// and waits for it as long as a step may wait.
void await_desktop() {
    char system[MAX_PATH];
    if (!GetSystemDirectoryA(system, sizeof system)) fail("cannot find the system folder: error %lu", GetLastError());
    char application[MAX_PATH + 16];
    char line[2 * MAX_PATH + 32];
    snprintf(application, sizeof application, "%s\\explorer.exe", system);
    snprintf(line, sizeof line, "\"%s\" /desktop", application);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (desktop_name[0]) startup.lpDesktop = desktop_name;
    PROCESS_INFORMATION desktop;
    if (!create_process_retrying(application, line, DETACHED_PROCESS, system, startup, desktop))
        fail("cannot start Wine's desktop process: error %lu", GetLastError());
    // A desktop process that finds its desktop served already ends at once.
    DWORD waited = WaitForInputIdle(desktop.hProcess, step_timeout_ms);
    CloseHandle(desktop.hProcess);
    CloseHandle(desktop.hThread);
    if (waited == WAIT_TIMEOUT) fail("timeout after %lu ms waiting for Wine's desktop process", step_timeout_ms);
}

void wait_for_end() {
    DWORD start = GetTickCount();
    while (child_running()) {
        picture_new_windows();
        HWND window = find_window(nullptr);
        if (window) {
            // A program that ends tears its windows down, and a dialog met
            // in that moment reads without its title: when the program is
            // gone a moment later, that was its end, not a window of its own.
            char title[256] = "";
            GetWindowTextA(window, title, sizeof title);
            if (!title[0] && WaitForSingleObject(child.hProcess, 2000) == WAIT_OBJECT_0) break;
            if (seen_count < 256) seen_windows[seen_count++] = window;
            record_window(window);
            fail("a window that the script does not expect");
        }
        if (GetTickCount() - start > step_timeout_ms)
            fail("timeout after %lu ms waiting for the program to end", step_timeout_ms);
        Sleep(50);
    }
}

// Waits for the program's end and writes its exit code.
DWORD finish_program() {
    wait_for_end();
    DWORD code = child_exit_code();
    fprintf(stdout, "exit %lu\n", code);
    fflush(stdout);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    child.hThread = nullptr;
    current_window = nullptr;
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) step_timeout_ms = atoi(argv[++i]) * 1000;
        if (strcmp(argv[i], "--desktop-held") == 0) desktop_held = true;
        if (strcmp(argv[i], "--pictures") == 0 && i + 1 < argc)
            snprintf(pictures_folder, sizeof pictures_folder, "%s", argv[++i]);
    }
    // The keeper of a session's desktop: holds it until it is ended.
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--hold-desktop") == 0) {
            await_desktop();
            GetDesktopWindow();
            write_line("ready");
            Sleep(INFINITE);
        }
    char* script = read_all(stdin);
    // Only scenarios that look for broadcasts get the listener, so that the
    // others see the desktop as the program alone leaves it.
    bool listens = script_has_step(script, "fontchange");
    int step = 0;  // the line's number, for the messages
    for (char *line = script, *next = nullptr; line; line = next) {
        next = strchr(line, '\n');
        if (next) *next++ = 0;
        ++step;
        size_t length = strlen(line);
        while (length && (line[length - 1] == '\r')) line[--length] = 0;
        while (*line == ' ' || *line == '\t') ++line;
        if (strncmp(line, "#line ", 6) == 0) {
            int number = 0, used = 0;
            if (sscanf(line + 6, "%d %n", &number, &used) >= 1) {
                step = number - 1;
                if (used) unquote(line + 6 + used, script_file, sizeof script_file);
            }
            continue;
        }
        if (!*line || *line == '#') continue;
        if (strncmp(line, "run ", 4) == 0) {
            static char command[32768];
            static char application[1024];
            const char* rest = unquote(line + 4, command, sizeof command);
            if (!rest) fail("%s: bad quoted text: %s", where(step), line);
            while (*rest == ' ') ++rest;
            if (*rest && !unquote(rest, application, sizeof application))
                fail("%s: bad quoted application name: %s", where(step), line);
            // A second run waits for the first program's end: an
            // installation, then its uninstaller.
            if (child.hProcess) finish_program();
            else if (!desktop_held || desktop_name[0]) await_desktop();
            if (listens && !child.hProcess) start_listener();
            start_program(command, *rest ? application : nullptr);
            continue;
        }
        if (strncmp(line, "screen ", 7) == 0) {
            use_screen(step, line, line + 7);
            continue;
        }
        if (strncmp(line, "env ", 4) == 0) {
            char* value = strchr(line + 4, '=');
            if (!value) fail("%s: env needs NAME=VALUE: %s", where(step), line);
            *value++ = 0;
            SetEnvironmentVariableA(line + 4, *value ? value : nullptr);
            continue;
        }
        if (strncmp(line, "pass ", 5) == 0) {
            if (passed_count < 16) passed_titles[passed_count++] = line + 5;
            continue;
        }
        if (strncmp(line, "hold ", 5) == 0) {
            char path[1024];
            if (!unquote(line + 5, path, sizeof path)) fail("%s: bad quoted text: %s", where(step), line);
            HANDLE held = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (held == INVALID_HANDLE_VALUE)
                fail("%s (%s): cannot hold the file: error %lu", where(step), line, GetLastError());
            if (held_count < 16) held_files[held_count++] = held;
            continue;
        }
        if (strcmp(line, "release") == 0) {
            while (held_count > 0) CloseHandle(held_files[--held_count]);
            continue;
        }
        if (strncmp(line, "link ", 5) == 0 || strncmp(line, "launch ", 7) == 0) {
            char path[MAX_PATH * 2];
            bool launch = line[1] == 'a';
            if (!unquote(line + (launch ? 7 : 5), path, sizeof path)) fail("%s: bad quoted text: %s", where(step), line);
            if (launch) launch_link(step, line, path);
            else record_link(path);
            continue;
        }
        if (!child.hProcess) fail("%s (%s) comes before run", where(step), line);
        if (strcmp(line, "expect") == 0) {
            expect_window(step, line);
        } else if (strcmp(line, "answer") == 0 || strncmp(line, "answer decline ", 15) == 0) {
            char declined[256] = "";
            if (line[6] && !unquote(line + 15, declined, sizeof declined))
                fail("%s: bad quoted text: %s", where(step), line);
            answer_windows(step, line, declined);
        } else if (strncmp(line, "press ", 6) == 0) {
            press(step, line, line + 6);
            fputs("> ", stdout);
            write_line(line);
            await_answer();
        } else if (strcmp(line, "esc") == 0) {
            send_escape(step, line);
            fputs("> ", stdout);
            write_line(line);
            await_answer();
        } else if (strcmp(line, "close") == 0) {
            require_current(step, line);
            PostMessageA(current_window, WM_SYSCOMMAND, SC_CLOSE, 0);
            fputs("> ", stdout);
            write_line(line);
            await_answer();
        } else if (strncmp(line, "folder ", 7) == 0) {
            char path[MAX_PATH];
            if (!unquote(line + 7, path, sizeof path)) fail("%s: bad quoted text: %s", where(step), line);
            select_folder(step, line, path);
            fputs("> ", stdout);
            write_line(line);
        } else if (strcmp(line, "leave") == 0) {
            require_current(step, line);
            current_window = nullptr;
        } else if (strncmp(line, "read ", 5) == 0) {
            TitleQuery query = {line + 5, nullptr};
            EnumWindows(match_title, reinterpret_cast<LPARAM>(&query));
            if (!query.found) fail("%s (%s): the program shows no window of that title", where(step), line);
            record_window(query.found);
        } else if (strncmp(line, "class ", 6) == 0) {
            report_class(line + 6);
        } else if (strcmp(line, "fontchange") == 0) {
            fprintf(stdout, "fontchange received %ld\n", static_cast<long>(font_changes));
            fflush(stdout);
        } else if (strncmp(line, "sleep ", 6) == 0) {
            DWORD pause = atoi(line + 6);
            for (DWORD start = GetTickCount(); GetTickCount() - start < pause; Sleep(20)) picture_new_windows();
        } else {
            fail("%s: unknown step: %s", where(step), line);
        }
    }
    if (!child.hProcess) {
        // Shortcuts read or launched only.
        if (!programs_job) fail("the script has no run step");
        await_programs_end();
        return 0;
    }
    DWORD code = finish_program();
    await_programs_end();
    return static_cast<int>(code);
}
