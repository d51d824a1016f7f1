// Directories, drives, files and child processes over the A variants of the
// Win32 calls.
//
// Whole trees are deleted here (the uninstaller's install location comes from
// the registry), so the guard against a drive root looks at the path the
// system would resolve, not only at its text.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "platform/filesystem.h"
#include "platform/path.h"
#include "platform/spelling.h"
#include "platform/system_calls.h"

namespace {

DWORD current_directory_call(const void*, wchar_t* buffer, DWORD room) { return GetCurrentDirectoryW(room, buffer); }

// C:\., C:\a\.. and C:\\ all name the root of C: while being longer than it.
bool names_drive_root(const char* path) {
    if (strlen(path) <= 3) return true;
    WideText wide(path);
    WideText full;
    if (!take_system_text(full, MAX_PATH, full_path_call, wide.text())) return false;
    while (full.length() > 0 && full.buffer()[full.length() - 1] == L'\\') full.set_length(full.length() - 1);
    return full.length() <= 2;
}

// A listed name that the system would read as another one: a trailing dot
// or blank is dropped from a path ("x." is "x", maybe a link beside it), and
// the characters that no name of a path may hold are not taken as a name.
bool names_another_entry(const wchar_t* name, i32 length) {
    if (length == 0 || name[length - 1] == L'.' || name[length - 1] == L' ') return true;
    for (i32 i = 0; i < length; ++i)
        if (name[i] < 0x20 || (name[i] < 0x80 && strchr("\\/?*:\"<>|", static_cast<char>(name[i])))) return true;
    return false;
}

// The tree is deleted by the names the system lists, in UTF-16, never by a
// spelling of them in the code page, where a look-alike (a fullwidth x read
// as x) would name another entry: a link beside it, say.
//
// Where the system has the calls (Vista and later), the walk goes through
// handles as well. Each folder is opened as itself, never through a link in
// its place, checked on that handle to be the plain folder that was listed
// (its file ID), held without sharing deletion so that nobody can rename it
// or a folder above it while the walk is below it, listed through the
// handle, and deleted through it. Files are opened and deleted the same way.
// Wine follows a host's link even when asked to open the link itself, so a
// listed link is never opened at all, only removed by its name, and the ID
// catches an entry swapped for a link after the listing.
typedef BOOL(WINAPI* GetInformationFunction)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
typedef BOOL(WINAPI* SetInformationFunction)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

struct HandleCalls {
    GetInformationFunction get = nullptr;
    SetInformationFunction set = nullptr;
    bool looked_up = false;
};

HandleCalls& handle_calls() {
    static HandleCalls calls;
    if (!calls.looked_up) {
        calls.looked_up = true;
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        // Through void*: the lookup's generic function type is not the one called.
        calls.get = reinterpret_cast<GetInformationFunction>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "GetFileInformationByHandleEx")));
        calls.set = reinterpret_cast<SetInformationFunction>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetFileInformationByHandle")));
    }
    return calls;
}

bool walks_through_handles() {
    HandleCalls& calls = handle_calls();
    return calls.get && calls.set;
}

// One listed entry, as the listing of a folder keeps it until the folder
// has been read to its end: attributes, file ID (0 where the listing gives
// none), name length, then the name.
void keep_entry(ByteBuffer& listing, DWORD attributes, uint64_t id, const wchar_t* name, i32 length) {
    listing.append_bytes(&attributes, sizeof attributes);
    listing.append_bytes(&id, sizeof id);
    listing.append_bytes(&length, sizeof length);
    listing.append_bytes(name, length * static_cast<i32>(sizeof(wchar_t)));
}

bool list_by_handle(HANDLE folder, ByteBuffer& listing) {
    const DWORD room = 32768;
    ByteBuffer block(static_cast<i32>(room));
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!handle_calls().get(folder, kind, block.data(), room)) return GetLastError() == ERROR_NO_MORE_FILES;
        kind = FileIdBothDirectoryInfo;
        for (DWORD offset = 0;;) {
            auto* entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(block.data() + offset);
            keep_entry(listing, entry->FileAttributes, static_cast<uint64_t>(entry->FileId.QuadPart), entry->FileName,
                       static_cast<i32>(entry->FileNameLength / sizeof(wchar_t)));
            if (entry->NextEntryOffset == 0 || offset + entry->NextEntryOffset >= room) break;
            offset += entry->NextEntryOffset;
        }
    }
}

bool list_by_name(const WideText& folder, ByteBuffer& listing) {
    WideText pattern(folder);
    pattern.append(L"\\*", 2);
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern.text(), &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        keep_entry(listing, entry.dwFileAttributes, 0, entry.cFileName, lstrlenW(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return true;
}

// The entry itself, never what a link in its place leads to. A folder is
// held against renaming and deletion by others while the walk is below it;
// it is removed by its name once emptied and let go, since a handle that
// could delete it would be refused while any program has it as its current
// folder. A file is deleted through its handle.
HANDLE open_entry(const WideText& path, bool folder) {
    DWORD access = folder ? FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE
                          : DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (folder ? 0 : FILE_SHARE_DELETE);
    return CreateFileW(path.text(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The opened entry is the plain folder or file that was listed: no link
// (opened as itself, or, under Wine, followed), and the same file ID.
bool is_listed_entry(HANDLE opened, bool folder, uint64_t id) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(opened, &information)) return false;
    DWORD attributes = information.dwFileAttributes;
    uint64_t index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    if (((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return false;
    return id == 0 || index == id;
}

bool delete_file_by_handle(HANDLE opened, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        handle_calls().set(opened, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return handle_calls().set(opened, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool delete_folder_entries(const WideText& path, HANDLE folder);

// Deletes one listed entry of the folder at path; false when it stays.
bool delete_entry(const WideText& folder_path, DWORD attributes, uint64_t id, const wchar_t* name, i32 length) {
    if (names_another_entry(name, length)) return false;
    WideText path(folder_path);
    path.append(L"\\", 1);
    path.append(name, length);
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A junction or a folder's symbolic link goes by itself; its target's
    // files are not the installation's to delete.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return folder ? RemoveDirectoryW(path.text()) != FALSE : DeleteFileW(path.text()) != FALSE;
    if (!walks_through_handles()) {
        if (folder) return delete_folder_entries(path, INVALID_HANDLE_VALUE) && RemoveDirectoryW(path.text());
        SetFileAttributesW(path.text(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileW(path.text()) != FALSE;
    }
    HANDLE opened = open_entry(path, folder);
    if (opened == INVALID_HANDLE_VALUE) return false;
    bool done = is_listed_entry(opened, folder, id) &&
                (folder ? delete_folder_entries(path, opened) : delete_file_by_handle(opened, attributes));
    CloseHandle(opened);
    return folder ? done && RemoveDirectoryW(path.text()) : done;
}

// Deletes everything in the folder at path (held open as folder where the
// walk goes through handles); true when nothing stayed.
bool delete_folder_entries(const WideText& path, HANDLE folder) {
    ByteBuffer listing;
    bool listed = folder != INVALID_HANDLE_VALUE && list_by_handle(folder, listing);
    if (!listed && !list_by_name(path, listing)) return false;
    bool all_gone = true;
    listing.set_position(0);
    DWORD attributes;
    uint64_t id;
    i32 length;
    while (listing.read(&attributes, sizeof attributes) && listing.read(&id, sizeof id) &&
           listing.read(&length, sizeof length)) {
        const wchar_t* name = reinterpret_cast<const wchar_t*>(listing.data() + listing.position());
        listing.set_position(listing.position() + length * static_cast<i32>(sizeof(wchar_t)));
        bool dots = (length == 1 && name[0] == L'.') || (length == 2 && name[0] == L'.' && name[1] == L'.');
        if (!dots && !delete_entry(path, attributes, id, name, length)) all_gone = false;
    }
    return all_gone;
}

}  // namespace

bool directory_exists(const char* path) {
    if (!path || !*path) return false;
    // Put back by its wide name: the code page's spelling of the current
    // folder may be a look-alike that names another one.
    WideText remembered;
    take_system_text(remembered, MAX_PATH, current_directory_call);
    if (!SetCurrentDirectoryA(path)) return false;
    if (!remembered.is_empty()) SetCurrentDirectoryW(remembered.text());
    return true;
}

bool create_directory(const char* path) {
    if (!path || !*path) return false;
    if (directory_exists(path)) return true;
    String parent = directory_of(path);
    // The directory part of a missing drive's root is that root again: it is
    // left to CreateDirectoryA to refuse rather than asked for forever.
    if (!parent.is_empty() && strcmp(parent.text(), path) != 0 && !create_directory(parent.text()))
        return false;
    // A path written with a trailing backslash was already made as its own
    // parent just above; it counts as created.
    return system_call(CreateDirectoryA)(path, nullptr) || directory_exists(path);
}

void create_directory_or_fail(const char* path) {
    if (!create_directory(path)) fatal_error("Unable to create directory:\r\n%s", path);
}

bool remove_directory(String path) {
    if (path.length() <= 3) return false;
    path.remove_trailing('\\');
    return RemoveDirectoryA(path.text()) != FALSE;
}

bool delete_directory_tree(const char* path) {
    if (!path || names_drive_root(path)) return false;
    String trimmed(path);
    trimmed.remove_trailing('\\');
    WideText wide(trimmed.text());
    if (!walks_through_handles()) return delete_folder_entries(wide, INVALID_HANDLE_VALUE) && remove_directory(trimmed);
    HANDLE folder = open_entry(wide, true);
    if (folder == INVALID_HANDLE_VALUE) return false;
    bool emptied = is_listed_entry(folder, true, 0) && delete_folder_entries(wide, folder);
    CloseHandle(folder);
    return remove_directory(trimmed) && emptied;
}

bool delete_file(const char* path) {
    if (!path) return false;
    SetFileAttributesA(path, 0);
    return system_call(DeleteFileA)(path) != FALSE;
}

bool is_link(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Only what is not there is surely no link: the owner of a folder can
    // deny administrators the reading of a link in it, and the system still
    // follows that link on the way to what lies behind it.
    DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

namespace {

// Where the folders of a path begin: behind "X:\", or behind a network
// share's "\\server\share\"; 0 for a path relative to something else.
i32 root_length(const String& path) {
    if (path.char_at(1) == ':' && path.char_at(2) == '\\') return 3;
    if (!path.starts_with("\\\\")) return 0;
    i32 share = path.find_char('\\', 2);
    i32 end = share < 0 ? -1 : path.find_char('\\', share + 1);
    return end < 0 ? path.length() : end + 1;
}

}  // namespace

bool reached_through_link(const char* path, const char* base, bool the_file_too) {
    // The system reads / as \, so a link between two / is on the way too.
    String text(path);
    text.replace_all("/", "\\");
    // Device and object-manager names (\\?\GLOBALROOT\..., \\.\, \??\)
    // lead wherever their owner pointed them, past anything a walk over the
    // folders could see.
    if (text.starts_with("\\\\?\\") || text.starts_with("\\\\.\\") || text.starts_with("\\??\\"))
        return true;
    String below = String(base) + "\\";
    below.replace_all("/", "\\");
    String head;
    text.substring(head, below.length());
    // The folders from the first one below base, or below the drive root.
    i32 start = base && *base && head.compare_no_case(below.text()) == 0 ? below.length() : root_length(text);
    for (i32 at = start; at < text.length(); ++at) {
        if (text.char_at(at) != '\\') continue;
        String folder;
        text.substring(folder, at);
        if (is_link(folder.text())) return true;
    }
    return the_file_too && is_link(path);
}

bool replace_file(const char* source, const char* target) {
    return system_call(MoveFileExA)(source, target, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// Attributes only: opening the file's data would let any program that holds
// an opportunistic lock on it (a desktop shortcut is the user's file) hold
// the elevated run until it lets go.
bool file_exists(const char* path) {
    if (!path) return false;
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool drive_exists(char letter) {
    return GetDriveTypeA(formatted("%c:\\", letter).text()) != DRIVE_NO_ROOT_DIR;
}

bool run_program(const char* program, const char* command_line, u32 options, bool* idle) {
    if (idle) *idle = false;
    if (!program || !*program || !command_line || !*command_line) return false;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (options & run_maximized) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWMAXIMIZED;
    }
    PROCESS_INFORMATION process;
    // The system may write into the command line it is given.
    String line(command_line);
    // In its own folder, not in ours (a Downloads folder, as a rule), where
    // what it opens or loads by a bare name would be looked for too.
    String folder = directory_of(program);
    if (!CreateProcessA(program, line.buffer(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                        folder.is_empty() ? nullptr : folder.text(), &startup, &process))
        return false;
    if (idle) *idle = WaitForInputIdle(process.hProcess, idle_wait_ms) == 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

namespace {

String file_in_folder(UINT (WINAPI *folder_of_system)(LPSTR, UINT), const char* name) {
    char folder[MAX_PATH];
    UINT length = folder_of_system(folder, sizeof folder);
    if (length == 0 || length >= sizeof folder) return String();
    return join_path(folder, name);
}

}  // namespace

String system_folder_file(const char* name) { return file_in_folder(GetSystemDirectoryA, name); }

// The system's Windows folder rather than GetWindowsDirectoryA's, which on a
// terminal server is a folder of the user's own.
String windows_folder_file(const char* name) { return file_in_folder(GetSystemWindowsDirectoryA, name); }

namespace {

// The running program's own file by its wide name, as the system loaded it.
WideText program_path_wide() {
    WideText path;
    take_system_text(path, 32767, [](const void*, wchar_t* buffer, DWORD room) {
        return GetModuleFileNameW(nullptr, buffer, room);
    });
    return path;
}

}  // namespace

String current_directory() {
    WideText directory;
    if (!take_system_text(directory, 32767, current_directory_call)) return String();
    return path_spelling(directory);
}

// The installer is the process's own executable, whose module is the
// instance handle it was started with. A folder of the user's whose name the
// code page cannot spell (a profile or Downloads folder) is named by its
// short name; where that cannot be spelled either, the path is empty.
String program_path() { return path_spelling(program_path_wide()); }

String program_directory() { return directory_of(program_path().text()); }

bool final_path(HANDLE opened, WideText& out) {
    typedef DWORD(WINAPI * FinalPathFunction)(HANDLE, LPWSTR, DWORD, DWORD);
    // Through void*: the lookup's generic function type is not the one called.
    static FinalPathFunction final_path_of = reinterpret_cast<FinalPathFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
    out.set_length(0);
    WideText result;
    if (!final_path_of || !take_system_text(
                              result, MAX_PATH * 2,
                              [](const void* handle, wchar_t* buffer, DWORD room) {
                                  return final_path_of(const_cast<HANDLE>(handle), buffer, room, 0);
                              },
                              opened))
        return false;
    i32 length = result.length();
    // \\?\C:\x is C:\x, and \\?\UNC\server\share is \\server\share.
    const wchar_t* text = result.text();
    if (length >= 8 && memcmp(text, L"\\\\?\\UNC\\", 8 * sizeof(wchar_t)) == 0) {
        out.append(L"\\", 1);
        out.append(text + 7, result.length() - 7);
    } else if (length >= 4 && memcmp(text, L"\\\\?\\", 4 * sizeof(wchar_t)) == 0) {
        out.append(text + 4, result.length() - 4);
    } else {
        out.append(result);
    }
    return true;
}

bool open_beside_program(File& file, const char* name, bool exclusive) {
    WideText path = program_path_wide();
    if (!path.cut_after_last_backslash()) path.set_length(0);
    path.append(name);
    HANDLE opened = CreateFileW(path.text(), GENERIC_READ, exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file.adopt_for_reading(opened, join_path(program_directory().text(), name).text());
}

bool program_arguments(String& out) {
    const wchar_t* line = GetCommandLineW();
    // The program's name ends at its closing quote, or at the first blank.
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line) ++line;
    } else {
        while (*line > L' ') ++line;
    }
    while (*line && *line <= L' ') ++line;
    return spell_exactly(line, lstrlenW(line), out, CP_ACP);
}
