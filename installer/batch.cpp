// Running the batches: run_batch writes a batch text as ZORVEN.BAT, runs it
// and waits for it with the windows kept painted; start_self_removal leaves a
// batch behind that deletes the uninstaller once it has ended. Older systems
// keep a finished batch's console open as "Finished - ZORVEN", which ends the
// wait; newer ones never show that title, so the end of the process ends it
// too.
//
// Every batch runs through the system folder's cmd.exe, named by its full
// path. Named by its bare name, or by the batch file's name (which makes the
// system pick the interpreter, from COMSPEC among others), the interpreter
// would be searched for in the program's folder, the current folder and the
// user's PATH, or taken from the user's environment: a program of the user
// could then put its own cmd.exe there and have it run as administrator.
#include "installer/installer.h"

namespace {

const char batch_file_name[] = "ZORVEN.BAT";
const char finished_title[] = "Finished - ZORVEN";
const char interpreter_name[] = "cmd.exe";
// /d: no AutoRun command from the user's registry runs first; /e:on /v:off:
// the interpreter's settings are the command line's, not the user's. /s /c
// "...": the interpreter drops the outer quotes and runs the rest as it
// stands, quoted paths included.
const char batch_command_format[] = "cmd.exe /d /e:on /v:off /s /c \"\"%s\" \"%s\" \"%s\" %c:\"";
const char removal_command_format[] = "cmd.exe /d /e:on /v:off /c %s";
// What GetCurrentProcess and GetCurrentThread return are fixed pseudo
// handles, the same on every Windows: named here, neither import is needed.
const HANDLE this_process = reinterpret_cast<HANDLE>(-1);
const HANDLE this_thread = reinterpret_cast<HANDLE>(-2);

// The installer runs elevated, and the interpreter reads a batch line by line
// while it runs, so a batch that another process could change would run that
// process's commands as administrator. Any file of the name goes first (a
// planted one included), and the batch is created new and written. The
// interpreter (and the system's start of a batch) shares reading only with
// handles that read, so the file is then held through a handle that reads
// and shares only reading: while it is open nobody can open the file to
// write, rename or delete it, and no handle that could write is left, or the
// opening would have failed. What it reads back must be what was written,
// which also covers a change in the instant between writing and holding.
// Refused, nothing runs: a planted file that someone holds open, say.
HANDLE write_held_batch(const char* path, const char* script) {
    delete_file(path);
    // The system and administrators may use the file, nobody else, whatever
    // the folder would let its files inherit (the root of the system drive
    // lets every user change the files an administrator makes there).
    // The reparse point itself, never what it leads to: a junction or a link
    // in the batch's place (c:\delunins.bat lies where every user may make
    // one) would otherwise have the batch written, held and read back
    // elsewhere, while the interpreter reads it by the path that its owner
    // can point anywhere later.
    HANDLE file = create_administrators_file(path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE) return file;
    DWORD length = static_cast<DWORD>(strlen(script));
    DWORD done = 0;
    bool written = WriteFile(file, script, length, &done, nullptr) && done == length;
    CloseHandle(file);
    if (written) {
        file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            String held;
            held.set_length(static_cast<i32>(length) + 1);
            bool same = ReadFile(file, held.buffer(), length + 1, &done, nullptr) && done == length &&
                        memcmp(held.buffer(), script, length) == 0;
            if (same) return file;
            CloseHandle(file);
        }
    }
    delete_file(path);
    return INVALID_HANDLE_VALUE;
}

// Only the interpreter's end ends the wait, and with it the hold on the
// batch: any program can show a window of the finished title. The windows
// are kept painted meanwhile, woken by their messages rather than by a
// clock, so that a long batch costs no processor time. A handle that cannot
// be waited for counts as ended, so the wait never hangs on it. A console
// that stays open with that title afterwards is closed; posted, so that a
// window that never answers cannot stop the run.
void wait_for_batch(HANDLE process) {
    while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        pump_messages();
    HWND finished = FindWindowA(nullptr, finished_title);
    if (finished) PostMessageA(finished, WM_CLOSE, 0, 0);
}

// Folders that batches name through the environment, which a user's
// program can set for the user's next processes (their own variables win
// over the system's): the elevated run takes them from the machine's
// registry, where the system itself reads them. The W6432 forms name the
// 64-bit folders, on 64-bit Windows only (where the (x86) ones exist). A
// folder the machine does not have, the variable goes.
struct SystemFolderVariable {
    const char* variable;
    const char* key;
    const char* value;
    bool on_64_bit_windows_only;
};
const char profile_list_key[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const SystemFolderVariable system_folder_variables[] = {
    {"ProgramFiles", current_version_key, "ProgramFilesDir", false},
    {"CommonProgramFiles", current_version_key, "CommonFilesDir", false},
    {"ProgramFiles(x86)", current_version_key, "ProgramFilesDir (x86)", false},
    {"CommonProgramFiles(x86)", current_version_key, "CommonFilesDir (x86)", false},
    {"ProgramW6432", current_version_key, "ProgramFilesDir", true},
    {"CommonProgramW6432", current_version_key, "CommonFilesDir", true},
    {"ProgramData", profile_list_key, "ProgramData", false},
    {"ALLUSERSPROFILE", profile_list_key, "ProgramData", false},
    {"PUBLIC", profile_list_key, "Public", false},
};

// Variables that make a program load a DLL of the variable's choosing: the
// .NET runtimes' profilers and start-up hooks. Any .NET tool that a batch
// starts (an assembly's registration, a service's installation) would load
// the user's DLL as administrator. They go.
const char* const loader_variables[] = {
    "COR_ENABLE_PROFILING",     "COR_PROFILER",          "COR_PROFILER_PATH",          "COR_PROFILER_PATH_32",
    "COR_PROFILER_PATH_64",     "CORECLR_ENABLE_PROFILING", "CORECLR_PROFILER",        "CORECLR_PROFILER_PATH",
    "CORECLR_PROFILER_PATH_32", "CORECLR_PROFILER_PATH_64", "DOTNET_STARTUP_HOOKS",
};

// The interpreter starts COMSPEC for every pipe, and batches name the
// system's folders through SystemRoot, windir and the variables above: the
// elevated run takes these from the system, not from the environment the
// user's profile set. SystemDrive comes first, since the profile list's
// values are written in terms of it.
void use_system_environment() {
    SetEnvironmentVariableA("COMSPEC", system_folder_file(interpreter_name).text());
    String windows = windows_folder_file("");
    windows.remove_trailing('\\');
    SetEnvironmentVariableA("SystemRoot", windows.text());
    SetEnvironmentVariableA("windir", windows.text());
    String drive;
    windows.substring(drive, 2);
    SetEnvironmentVariableA("SystemDrive", drive.text());
    bool windows_64_bit = !machine_text(current_version_key, "ProgramFilesDir (x86)", false).is_empty();
    for (const SystemFolderVariable& folder : system_folder_variables) {
        String value;
        if (windows_64_bit || !folder.on_64_bit_windows_only)
            value = machine_text(folder.key, folder.value, folder.on_64_bit_windows_only);
        SetEnvironmentVariableA(folder.variable, value.is_empty() ? nullptr : value.text());
    }
    for (const char* name : loader_variables) SetEnvironmentVariableA(name, nullptr);
}

// The interpreter expands %NAME% on its command line wherever NAME is a
// variable, between quotes too, and nothing there can escape a %. A folder
// such as C:\Apps\50%x%\ would then take its text from the environment,
// where a user's program could have put quotes and commands of its own. A
// command line in which any text between two % names a variable (with or
// without the :~ and := forms after it) is not run; a % that names nothing
// stays as it is, so such folders still run their batches.
bool expands_a_variable(const char* text) {
    const char* open = strchr(text, '%');
    while (open) {
        const char* close = strchr(open + 1, '%');
        if (!close) return false;
        String name;
        name.assign(open + 1, static_cast<i32>(close - open - 1));
        name.truncate_at(':');
        if (!name.is_empty() && GetEnvironmentVariableA(name.text(), nullptr, 0) != 0) return true;
        open = close;
    }
    return false;
}

// Shared by both ends of a batch's run rather than written out at each: the
// stub carries one copy of the two system calls and their relocations.
__attribute__((noinline)) void close_handles(PROCESS_INFORMATION& process) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Suspended at idle priority in a minimized console of its own: it must not
// run before the uninstaller has had its chance to end.
bool start_removal_batch(PROCESS_INFORMATION& process) {
    String interpreter = system_folder_file(interpreter_name);
    use_system_environment();
    String command_line = formatted(removal_command_format, self_removal_batch_path);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_MINIMIZE;
    return !interpreter.is_empty() &&
           CreateProcessA(interpreter.text(), command_line.buffer(), nullptr, nullptr, FALSE,
                          CREATE_SUSPENDED | CREATE_NEW_CONSOLE | IDLE_PRIORITY_CLASS, nullptr, "\\", &startup,
                          &process) != FALSE;
}

// The interpreter reads a batch file in the console's code page, the OEM
// one, where the program holds paths in the ANSI one: an accented letter
// written as it is names another file there. A path that the OEM page
// cannot spell is written by its short name, plain ASCII wherever the
// volume keeps short names. A spelling is used only when it is exact: the
// page's nearest letters would turn a typographic quote into ", which ends
// the batch's quoting, so where neither spelling is exact there is none, and
// the batch is not written.
String console_spelling(const char* path) { return path_spelling(WideText(path), CP_OEMCP); }

}  // namespace

bool run_batch_in(const char* folder, const char* dir, String text, const char* shared_path) {
    core_assert(folder != nullptr && dir != nullptr);
    if (text.is_empty()) return true;
    String batch_path = join_path(folder, batch_file_name);
    // Through a link on the way, the batch would be written, run and deleted
    // in whatever folder the link's owner chose.
    if (reached_through_link(batch_path.text(), "", true)) return false;
    use_system_environment();
    String command_line =
        formatted(batch_command_format, batch_path.text(), dir, shared_path ? shared_path : "", drive_letter_of(dir));
    if (expands_a_variable(command_line.text())) return false;
    HANDLE held = write_held_batch(batch_path.text(), batch_script(static_cast<String&&>(text), automatic).text());
    if (held == INVALID_HANDLE_VALUE) return false;
    String interpreter = system_folder_file(interpreter_name);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    bool started = !interpreter.is_empty() &&
                   CreateProcessA(interpreter.text(), command_line.buffer(), nullptr, nullptr, FALSE,
                                  NORMAL_PRIORITY_CLASS, nullptr, folder, &startup, &process) != FALSE;
    if (started) {
        wait_for_batch(process.hProcess);
        close_handles(process);
    }
    CloseHandle(held);
    delete_file(batch_path.text());
    return started;
}

bool run_batch(const char* dir, String text, const char* shared_path) {
    return run_batch_in(dir, dir, static_cast<String&&>(text), shared_path);
}

bool start_self_removal(const char* self) {
    // Without its own path the batch would have nothing to wait for.
    if (!self || !*self) return false;
    // Held until this process ends, which the caller makes it do at once;
    // from then on the batch, which must outlive the uninstaller, is open to
    // change like any file in c:\.
    String script = self_removal_script(self, console_spelling);
    if (script.is_empty()) return false;
    HANDLE held = write_held_batch(self_removal_batch_path, script.text());
    if (held == INVALID_HANDLE_VALUE) return false;
    PROCESS_INFORMATION process;
    if (!start_removal_batch(process)) {
        // Nothing will run it, and a stray copy could still delete these paths.
        CloseHandle(held);
        delete_file(self_removal_batch_path);
        return false;
    }
    SetThreadPriority(process.hThread, THREAD_PRIORITY_IDLE);
    // The uninstaller ends first, and quickly, so that the batch's first
    // deletion finds its file free.
    SetPriorityClass(this_process, HIGH_PRIORITY_CLASS);
    SetThreadPriority(this_thread, THREAD_PRIORITY_HIGHEST);
    ResumeThread(process.hThread);
    close_handles(process);
    return true;
}
