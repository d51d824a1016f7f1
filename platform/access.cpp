// Files and folders that only the system and administrators may use: the
// batches that the elevated run writes and runs, the folder in which the
// post-uninstallation batch runs, and the copy of the log that Notepad shows.
//
// The owner is Administrators, not the creator: under the policy that makes
// an administrator's objects the creator's own, the user's unelevated
// programs would otherwise hold the owner's implicit right to rewrite the
// access list. An entry for OWNER RIGHTS takes those implicit rights away
// from whoever owns it. Systems whose parser does not know that entry get
// the descriptor without it rather than none at all.
#include <windows.h>
#include <sddl.h>

#include "platform/filesystem.h"
#include "platform/path.h"
#include "platform/system_calls.h"

namespace {

const char* const file_access[] = {
    "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;RC;;;OW)",
    "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)",
    "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;RC;;;OW)",
    "D:P(A;;FA;;;SY)(A;;FA;;;BA)",
};
const char* const folder_access[] = {
    "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)",
    "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
    "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;RC;;;OW)",
    "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
};

// Made once each and kept for the run.
PSECURITY_DESCRIPTOR descriptor(const char* const (&forms)[4], bool with_owner) {
    for (int i = with_owner ? 0 : 2; i < (with_owner ? 2 : 4); ++i) {
        PSECURITY_DESCRIPTOR made = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorA(forms[i], SDDL_REVISION_1, &made, nullptr))
            return made;
    }
    return nullptr;
}

}  // namespace

SECURITY_ATTRIBUTES* administrators_only(bool folder, bool with_owner) {
    static SECURITY_ATTRIBUTES made[2][2];
    SECURITY_ATTRIBUTES& security = made[folder][with_owner];
    if (!security.lpSecurityDescriptor) {
        security.nLength = sizeof security;
        security.bInheritHandle = FALSE;
        security.lpSecurityDescriptor = descriptor(folder ? folder_access : file_access, with_owner);
    }
    return security.lpSecurityDescriptor ? &security : nullptr;
}

HANDLE create_administrators_file(const char* path, DWORD flags) {
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int with_owner = 1; with_owner >= 0 && file == INVALID_HANDLE_VALUE; --with_owner) {
        SECURITY_ATTRIBUTES* security = administrators_only(false, with_owner);
        if (!security) continue;
        file = CreateFileA(path, GENERIC_WRITE, 0, security, CREATE_NEW, flags, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_INVALID_OWNER) break;
    }
    return file;
}

namespace {

typedef BOOLEAN(WINAPI* RandomFunction)(PVOID, ULONG);

// A name that nobody can guess ahead: Windows\Temp lets every user make
// folders, and one who made ours first would stop what runs there.
String unguessable_name() {
    // Through void*: the lookup's generic function type is not the one called.
    static RandomFunction random = reinterpret_cast<RandomFunction>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("advapi32.dll"), "SystemFunction036")));
    u32 bits[2] = {GetCurrentProcessId(), GetTickCount()};
    if (random) random(bits, sizeof bits);
    return formatted("SEA-%08lX-%08lX", static_cast<unsigned long>(bits[0]), static_cast<unsigned long>(bits[1]));
}

}  // namespace

String make_protected_folder() {
    String temp = windows_folder_file("Temp");
    if (temp.is_empty()) return String();
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A name that somebody took first is passed over.
        String path = join_path(temp.text(), unguessable_name().text());
        for (int with_owner = 1; with_owner >= 0; --with_owner) {
            SECURITY_ATTRIBUTES* security = administrators_only(true, with_owner);
            if (security && system_call(CreateDirectoryA)(path.text(), security)) return path;
            if (GetLastError() != ERROR_INVALID_OWNER) break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) return String();
    }
    return String();
}

namespace {

// Where the system can say it, the file that was opened is the one that its
// path names: a folder on the way that was swapped for a link between the
// check for links and the opening shows in the path that the handle has.
bool opened_where_named(HANDLE file, const char* path) {
    WideText opened;
    if (!final_path(file, opened)) return true;
    WideText wide(path);
    WideText named;
    if (!take_system_text(named, MAX_PATH * 2, full_path_call, wide.text())) return false;
    return lstrcmpiW(opened.text(), named.text()) == 0;
}

// The whole file at path, opened as itself: not when it is a link, nor when
// another name leads to it too (a hard link to a file the user could not
// read), nor through a link on the way.
bool read_plain_file(const char* path, ByteBuffer& out) {
    if (reached_through_link(path, "", true)) return false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    bool plain = opened_where_named(file, path) && GetFileInformationByHandle(file, &information) &&
                 !(information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
                 information.nNumberOfLinks == 1 && information.nFileSizeHigh == 0 &&
                 information.nFileSizeLow < 0x10000000;
    DWORD size = information.nFileSizeLow;
    DWORD got = 0;
    if (plain) {
        out.set_size(static_cast<i32>(size));
        plain = size == 0 || (ReadFile(file, out.data(), size, &got, nullptr) && got == size);
    }
    CloseHandle(file);
    return plain;
}

bool write_protected_file(const char* path, const ByteBuffer& content) {
    HANDLE file = create_administrators_file(path, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = static_cast<DWORD>(content.size());
    DWORD done = 0;
    bool written = size == 0 || (WriteFile(file, content.data(), size, &done, nullptr) && done == size);
    CloseHandle(file);
    return written;
}

}  // namespace

String protected_copy(const char* path) {
    ByteBuffer content;
    if (!path || !read_plain_file(path, content)) return String();
    String folder = make_protected_folder();
    if (folder.is_empty()) return folder;
    String dir, name;
    split_path(path, dir, name);
    String copy = join_path(folder.text(), name.text());
    if (write_protected_file(copy.text(), content)) return copy;
    delete_file(copy.text());
    remove_directory(folder);
    return String();
}
