// Directories, drives, files and child processes on the disk of the running
// system: stateless free functions over path texts.
//
// Every function reports by its result (false, an empty String); only
// create_directory_or_fail ends the run. directory_exists changes the
// process's current directory for the duration of its test, which is safe
// because the installer has one thread.
#pragma once

#include <windows.h>

#include "foundation/foundation.h"
#include "platform/file.h"
#include "platform/spelling.h"

bool directory_exists(const char* path);
// Creates the directory and every missing ancestor; true when it is there.
bool create_directory(const char* path);
void create_directory_or_fail(const char* path);
// Removes an empty directory; never a drive root.
bool remove_directory(String path);
// Removes every file (read-only ones too) and subdirectory below path, then
// path itself. A drive root is never emptied. A link below path is removed
// as a link: what it points to is left as it is.
bool delete_directory_tree(const char* path);
// Deletes a file, read-only or not.
bool delete_file(const char* path);

// Links: a junction, a symbolic link or a mount point, anything the system
// marks as a reparse point. The elevated run never goes through one that a
// user may have put into a folder they can write: what it writes or deletes
// must be where its path says. A path whose attributes cannot be read, for
// any reason but its absence, counts as a link.
bool is_link(const char* path);
// True when a folder on the way from base to path (base itself excluded, the
// folders below it included) is a link, and, with the_file_too, when path
// itself is one. A path that does not lie below base has every folder from
// its drive's root (or its network share) on its way; / separates folders as
// \ does; a device or object-manager path (\\?\, \\.\, \??\) is always
// reached through a link.
bool reached_through_link(const char* path, const char* base, bool the_file_too);
// Moves source over target on the same drive: target is then either the old
// file or the whole new one, never a mixture, whatever happens meanwhile.
bool replace_file(const char* source, const char* target);
// A file (not a folder) at path; its attributes are read, never its data.
bool file_exists(const char* path);
bool drive_exists(char letter);

// The one option of run_program: show the program's window maximized.
const u32 run_maximized = 0x20;
// How long run_program waits at most for a program to wait for its user.
const DWORD idle_wait_ms = 30000;
// Starts program (a full path: nothing is searched for) with command_line,
// whose first word is the program's name as the program sees it, in the
// program's own folder; true when it started. Without idle it does not wait
// for the program; with it, it waits until the program waits for its user
// (it has read what it was given to show), and says whether it came to that.
bool run_program(const char* program, const char* command_line, u32 options, bool* idle = nullptr);

// A file of the system's own folders, by its full path: System32 (as the
// running program sees it), and the system's Windows folder. The elevated run
// starts programs only from there, so that neither the search order (the
// program's folder, the current one, PATH) nor the environment that a user's
// program sets chooses what runs as administrator. Empty when the system
// names no such folder.
String system_folder_file(const char* name);
String windows_folder_file(const char* name);

// These paths come from the system in UTF-16 and are spelled exactly in the
// code page (platform/spelling.h): where the code page cannot spell them,
// their short names are given, and where those cannot be spelled either, an
// empty text.
String current_directory();
// The running program's own file, and the directory it lies in.
String program_path();
String program_directory();
// The path of an open file or folder through every link, as the system names
// it (C:\x, or \\server\share\x); false where the system cannot say it
// (before Vista).
bool final_path(HANDLE opened, WideText& out);
// Opens name, a file beside the running program, for reading, through the
// program's own folder as the system names it (not through a spelling of it).
bool open_beside_program(File& file, const char* name, bool exclusive);

// The command line behind the program's own name (skipped as the system's
// own quoting rule reads it), in out. False when a character of it has no
// spelling in the code page: out then shows '?' for each such character.
bool program_arguments(String& out);

// Security for a file or folder that only the system and administrators may
// use, owned by Administrators so that its creator's implicit rights as owner
// give nobody else a way in; a folder's access list is inherited by what is
// made in it. Without with_owner, the owner is left to the system: a process
// that may not name Administrators as owner (one that is not elevated) gets
// ERROR_INVALID_OWNER with the owner named. Null when the system can make
// neither form.
SECURITY_ATTRIBUTES* administrators_only(bool folder, bool with_owner);
// Creates a new file (CREATE_NEW, writing, not shared) with
// administrators_only security, the owner left to the system where it may
// not be named; flags are CreateFile's. INVALID_HANDLE_VALUE when it cannot.
HANDLE create_administrators_file(const char* path, DWORD flags);
// A new folder below the Windows folder's Temp with administrators_only
// security, under a name nobody had taken: what is written there cannot be
// changed or replaced by a program of the user. Empty when none could be
// made.
String make_protected_folder();
// A copy of the file at path, by the same name, in a new protected folder:
// its path, or empty when the file is a link, has a second name (a hard
// link), lies behind a link, or cannot be copied. What a program then opens
// as administrator by that path is what the file held when it was copied.
String protected_copy(const char* path);
