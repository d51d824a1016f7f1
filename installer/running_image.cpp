// The running program's own file, which carries the archive: its path, and
// the hold on it that the entry point takes before static constructors run
// (only system calls there, and no String).
//
// The elevation prompt shows the signature of the file that was started;
// another process could start it with a command line naming another file,
// or swap the file for another before it is read. The archive is therefore
// read from the module's own file, and this handle, which shares reading
// only, keeps anyone from writing, deleting or renaming that file until the
// process ends. What remains is the instant between the loader's mapping of
// the file and this opening, and a file renamed before it: the module's
// name is where the file was loaded from.
#include "installer/installer.h"

namespace {

HANDLE running_image = INVALID_HANDLE_VALUE;
// The held file's identity, kept once the hold is let go.
BY_HANDLE_FILE_INFORMATION running_image_identity;
bool running_image_known;

}  // namespace

// By its wide name: the ANSI one may be a best-fit spelling that names
// another file (a fullwidth letter read as a plain one).
void hold_running_image() {
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    running_image = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    running_image_known = running_image != INVALID_HANDLE_VALUE &&
                          GetFileInformationByHandle(running_image, &running_image_identity);
}

bool running_image_held() { return running_image != INVALID_HANDLE_VALUE; }

// Taken from the handle of the entry point, not from a second opening of the
// module's name, which a junction on the program's way could have led
// elsewhere meanwhile.
bool is_running_image(const char* path) {
    if (!running_image_known || !path || reached_through_link(path, "", true)) return false;
    WideText wide(path);
    HANDLE file = CreateFileW(wide.text(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION other;
    bool same = GetFileInformationByHandle(file, &other) &&
                other.dwVolumeSerialNumber == running_image_identity.dwVolumeSerialNumber &&
                other.nFileIndexHigh == running_image_identity.nFileIndexHigh &&
                other.nFileIndexLow == running_image_identity.nFileIndexLow;
    CloseHandle(file);
    return same;
}

void release_running_image() {
    if (running_image != INVALID_HANDLE_VALUE) CloseHandle(running_image);
    running_image = INVALID_HANDLE_VALUE;
}

// The command line's first word is whatever the starting process chose to
// write there; the module's file name is where the program was loaded from.
// It is what InstallSource records: spelled exactly, or by its short name,
// or empty where neither can be spelled (the disk files are looked for
// through the wide name itself).
void find_self_path(InstallSession& session) { session.self_path = program_path(); }

// The archive is read through the hold itself, not by a name that could
// lead elsewhere; a copy of the handle, since the reading closes its file.
void open_self(InstallSession& session) {
    const HANDLE this_process = reinterpret_cast<HANDLE>(-1);
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!running_image_held() ||
        !DuplicateHandle(this_process, running_image, this_process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) ||
        !session.archive_file.adopt_for_reading(copy, session.self_path.text())) {
        fatal_error("Error code 1: The self-extracting archive could not open itself.  Filename:\n%s",
                    session.self_path.text());
    }
}
