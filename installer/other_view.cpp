// A previous installation in the registry's other view: the product as an
// installer of the other architecture left it (an x86 one before this x86-64
// one, or the reverse). Its keys, lists and System32 paths mean what they
// say only to a program of its own architecture, so it is removed by its own
// recorded uninstaller in a process of its own, and this run only reads its
// uninstall key. Success is that key gone: the uninstaller's exit code is 1
// whatever happened.
#include "installer/installer.h"

namespace {

// The uninstaller's self-removal batch deletes it once it has ended, and
// then the folders that it emptied: in a folder that this installation
// shares, that batch would take this installation's own Uninstall.EXE.
const DWORD self_removal_wait_ms = 60000;
const DWORD self_removal_poll_ms = 200;

struct OtherInstallation {
    String key;  // below HKEY_LOCAL_MACHINE, in the other view
    u32 view = 0;
    String location;
};

String view_text(const OtherInstallation& other, const char* name) {
    return machine_view_text(other.key.text(), name, other.view);
}

// The program of a recorded command line: the quoted path it starts with.
// A command that does not start so could name another program than it seems
// to (C:\Program Files\My.exe for C:\Program Files\My Apps\Uninstall.EXE).
bool recorded_program(const String& command, String& program) {
    if (command.first_char() != '"') return false;
    i32 end = command.find_char('"', 1);
    if (end <= 1) return false;
    command.substring(program, end - 1, 1);
    return file_exists(program.text());
}

// The windows stay painted while the uninstaller asks its questions.
void wait_for_process(HANDLE process) {
    while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        pump_messages();
}

void wait_until_deleted(const String& path) {
    for (DWORD waited = 0; waited < self_removal_wait_ms && file_exists(path.text()); waited += self_removal_poll_ms) {
        pump_messages();
        Sleep(self_removal_poll_ms);
    }
}

// In automatic mode the uninstaller asks nothing either: its quiet command.
bool run_recorded_uninstaller(const OtherInstallation& other) {
    String command = view_text(other, automatic ? "QuietUninstallString" : "UninstallString");
    String program;
    if (!recorded_program(command, program)) return false;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(program.text(), command.buffer(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                        nullptr, &startup, &process))
        return false;
    wait_for_process(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (machine_key_exists(other.key.text(), other.view)) return false;
    String own_uninstaller = join_path(other.location.text(), uninstaller_file_name);
    if (program.compare_no_case(own_uninstaller.text()) == 0) wait_until_deleted(program);
    return true;
}

}  // namespace

void check_other_view_installation(InstallSession& session) {
    OtherInstallation other;
    other.view = other_registry_view();
    if (!other.view) return;
    other.key = String("Software\\") + uninstall_key_path();
    other.location = view_text(other, "InstallLocation");
    if (other.location.is_empty() || !directory_exists(other.location.text())) return;
    if (!automatic) ask_about_previous(session, other.location, view_text(other, "DisplayVersion"), true);
    if (!run_recorded_uninstaller(other)) proceed_without_uninstalling(session, other.location);
}
