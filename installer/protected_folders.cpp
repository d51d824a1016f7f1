// The folders whose tree the uninstaller never deletes, whatever the
// uninstall key names as the installation's location: the system's own
// folders, the profiles and the shell's folders, every folder above one of
// them, every drive's root, and everything at or below the Windows folder.
// The directory choice refuses these same folders, so that no installation
// is made where its uninstallation would have to leave it; an installation
// that an older version made in one of them (copied over since), or a
// damaged location value, must still not take the machine's programs with
// it.
//
// One folder has many spellings: an 8.3 name (C:\PROGRA~1), a junction or a
// symbolic link that points to it, "." parts, other cases. So paths are
// compared as the system resolves them (absolute, long names, and the final
// path through every link where the system can tell it), and, where the
// folder exists, by the identity of the folder itself: its volume and its
// file index, which every spelling shares.
//
// Every path here is taken and compared as the system names it, in UTF-16:
// a folder of the user's whose name the code page cannot spell would read
// as a look-alike there, which might be another folder or none.
#include "installer/installer.h"

namespace {

const char* const user_shell_folders[] = {"Desktop", "Start Menu", "Programs", "Startup", "Fonts", "Personal",
                                          "AppData", "Local AppData"};
const char* const common_shell_folders[] = {"Common Desktop", "Common Start Menu", "Common Programs",
                                            "Common Startup", "Common AppData", "Common Documents"};
const char* const profile_variables[] = {"USERPROFILE", "ALLUSERSPROFILE", "PUBLIC", "SystemRoot",
                                         "ProgramW6432", "CommonProgramW6432", "ProgramFiles(x86)",
                                         "CommonProgramFiles(x86)"};
// Both Program Files of a 64-bit machine: an x86-64 program reads the
// native ones as ProgramFilesDir and CommonFilesDir in either view, and the
// 32-bit ones only under their own names.
const char* const program_files_values[] = {"ProgramFilesDir", "CommonFilesDir", "ProgramFilesDir (x86)",
                                            "CommonFilesDir (x86)"};
const char shell_folders_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct Identity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    bool known = false;
    bool operator==(const Identity& other) const {
        return known && other.known && volume == other.volume && index_high == other.index_high &&
               index_low == other.index_low;
    }
};

HANDLE open_folder(const WideText& path) {
    // Backup semantics open a folder; opening follows links, so a link's
    // handle is its target's.
    return CreateFileW(path.text(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

Identity identity_of(const WideText& path) {
    Identity identity;
    HANDLE folder = open_folder(path);
    if (folder == INVALID_HANDLE_VALUE) return identity;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(folder, &information)) {
        identity.volume = information.dwVolumeSerialNumber;
        identity.index_high = information.nFileIndexHigh;
        identity.index_low = information.nFileIndexLow;
        identity.known = true;
    }
    CloseHandle(folder);
    return identity;
}

// The path through every link, where the system can say it (Vista and later).
void follow_links(WideText& path) {
    HANDLE folder = open_folder(path);
    if (folder == INVALID_HANDLE_VALUE) return;
    WideText result;
    if (final_path(folder, result)) {
        path.set_length(0);
        path.append(result);
    }
    CloseHandle(folder);
}

// Absolute, in long names, through its links where the system can tell,
// without a trailing backslash, and in capitals, since folders' names are
// compared without regard to case; empty when it cannot be made absolute.
WideText resolved_folder(const WideText& path) {
    WideText folder;
    if (path.is_empty() ||
        !take_system_text(folder, MAX_PATH * 2, full_path_call, path.text()))
        return folder;
    WideText full(folder);
    take_system_text(
        folder, MAX_PATH * 2,
        [](const void* short_path, wchar_t* buffer, DWORD room) {
            return GetLongPathNameW(static_cast<const wchar_t*>(short_path), buffer, room);
        },
        full.text());
    follow_links(folder);
    while (folder.length() > 3 && folder.buffer()[folder.length() - 1] == L'\\') folder.set_length(folder.length() - 1);
    CharUpperBuffW(folder.buffer(), static_cast<DWORD>(folder.length()));
    return folder;
}

// Whether the text of folder is that of candidate or lies below it.
bool text_within(const WideText& folder, const WideText& candidate) {
    i32 length = candidate.length();
    if (folder.is_empty() || length == 0 || folder.length() < length) return false;
    if (memcmp(folder.text(), candidate.text(), static_cast<size_t>(length) * sizeof(wchar_t)) != 0) return false;
    return folder.length() == length || candidate.text()[length - 1] == L'\\' || folder.text()[length] == L'\\';
}

// Cuts path to the folder above it (C:\a\b gives C:\a, C:\a gives C:\);
// false at a root.
bool to_parent(WideText& path) {
    if (path.length() <= 3) return false;
    i32 at = path.length() - 1;
    while (at >= 0 && path.text()[at] != L'\\') --at;
    if (at < 0) return false;
    path.set_length(at == 2 && path.text()[1] == L':' ? 3 : at);
    return path.length() > 0;
}

// Whether folder or one of the folders above it is the candidate itself.
bool identity_within(WideText folder, const Identity& candidate) {
    if (!candidate.known) return false;
    for (int level = 0; level < 64 && !folder.is_empty(); ++level) {
        if (identity_of(folder) == candidate) return true;
        if (!to_parent(folder)) break;
    }
    return false;
}

struct Candidate {
    WideText path;  // resolved
    Identity identity;
};

// The system folder itself, or one of its parents.
bool covers(const Candidate& candidate, const WideText& system_folder) {
    WideText folder = resolved_folder(system_folder);
    if (folder.is_empty()) return false;
    return text_within(folder, candidate.path) || identity_within(folder, candidate.identity);
}

// The Windows folder, a folder below it, or one of its parents.
bool at_or_below_or_above(const Candidate& candidate, const WideText& windows_folder) {
    WideText folder = resolved_folder(windows_folder);
    if (folder.is_empty()) return false;
    if (covers(candidate, folder) || text_within(candidate.path, folder)) return true;
    Identity windows = identity_of(folder);
    return identity_within(candidate.path, windows);
}

typedef UINT(WINAPI* SystemFolderFunction)(LPWSTR, UINT);

WideText system_folder(SystemFolderFunction folder_of_system) {
    WideText folder;
    take_system_text(
        folder, MAX_PATH,
        [](const void* function, wchar_t* buffer, DWORD room) {
            return static_cast<DWORD>((*static_cast<const SystemFolderFunction*>(function))(buffer, room));
        },
        &folder_of_system);
    return folder;
}

WideText registry_folder(HKEY root, const char* key, const char* name) {
    WideText folder;
    read_registry_wide(root, join_path(key, name).text(), folder);
    return folder;
}

WideText machine_folder(const char* name, bool native_view) {
    WideText folder;
    machine_wide_text(current_version_key, name, native_view, folder);
    return folder;
}

WideText environment_folder(const char* name) {
    WideText folder;
    WideText wide_name(name);
    take_system_text(
        folder, MAX_PATH * 2,
        [](const void* variable, wchar_t* buffer, DWORD room) {
            return GetEnvironmentVariableW(static_cast<const wchar_t*>(variable), buffer, room);
        },
        wide_name.text());
    return folder;
}

}  // namespace

bool is_protected_folder(const char* path) {
    Candidate candidate;
    WideText wide(path ? path : "");
    WideText resolved = resolved_folder(wide);
    // A root however spelled (D:\., D:\x\..) holds everything on its drive.
    if (resolved.is_empty() || resolved.length() <= 3) return true;
    candidate.path.append(resolved);
    candidate.identity = identity_of(candidate.path);
    if (at_or_below_or_above(candidate, system_folder(GetWindowsDirectoryW)) ||
        at_or_below_or_above(candidate, system_folder(GetSystemWindowsDirectoryW)) ||
        covers(candidate, system_folder(GetSystemDirectoryW)))
        return true;
    // A 32-bit program on 64-bit Windows reads the (x86) folders through its
    // own view of the registry; the real ones are in the 64-bit view.
    for (int native_view = 0; native_view < 2; ++native_view)
        for (const char* name : program_files_values)
            if (covers(candidate, machine_folder(name, native_view))) return true;
    for (const char* name : user_shell_folders)
        if (covers(candidate, registry_folder(HKEY_CURRENT_USER, shell_folders_key, name))) return true;
    for (const char* name : common_shell_folders)
        if (covers(candidate, registry_folder(HKEY_LOCAL_MACHINE, shell_folders_key, name))) return true;
    for (const char* name : profile_variables)
        if (covers(candidate, environment_folder(name))) return true;
    return false;
}
