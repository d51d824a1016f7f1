// The registry: one current key on which every value read and write acts,
// with nesting. Opening a key makes it current and remembers the one before;
// closing it makes that one current again, so the installer can step into a
// second key (the shared-file counts) while the product's key stays open.
//
// Every open that succeeds must be matched by exactly one close_key, and an
// open that fails by none. Failures are results only (0, false, the default
// text); the system's error code is not kept. The two broken preconditions,
// a close without an open and a value operation without a name, end the
// process through assertion_failed.
#pragma once

#include <windows.h>

#include "foundation/foundation.h"
#include "platform/spelling.h"

// The one flag bit of set_dword and set_string: a value that would be empty
// (or zero) is deleted instead of written.
const u32 reg_delete_when_empty = 0x08;

// What open_key reports.
const int reg_open_failed = 0;
const int reg_opened_existing = 1;
const int reg_created_new = 2;

// Opens path below parent, creating it and its missing parents, and makes it
// current: 1 for an existing key, 2 for a created one, 0 on failure (nothing
// changes then).
int open_key(HKEY parent, const char* path);
void close_key();
// open_key of "Software\" + subpath below HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE.
int open_software_key(const char* subpath, bool current_user);
// The same; a failure ends the run with "Unable to open registry key '%s'".
int open_software_key_or_fail(const char* subpath, bool current_user);
// open_key below the current key; 0 when none is current.
int open_subkey(const char* path);

// Existence tests that never create anything and leave the current key alone.
bool key_exists(HKEY root, const char* path);
bool software_key_exists(const char* subpath, bool current_user);
// True also when no key is current or the key cannot be queried.
bool key_is_empty();
// Opens (and so creates) name below the current key to look into it.
bool subkey_is_empty(const char* name);

// Deletes one key below the current key; never recurses into subkeys.
bool delete_key(const char* name, bool only_if_empty);
bool delete_key_at(HKEY root, const char* parent_path, const char* name, bool only_if_empty);
// Deletes the last component of path.
bool delete_key_path(HKEY root, const char* path, bool only_if_empty);
bool delete_software_key(const char* subpath, bool current_user, bool only_if_empty);
bool delete_software_subkey(const char* parent_subpath, const char* name, bool current_user,
                            bool only_if_empty);

// Values of the current key: numbers are REG_DWORD, texts REG_SZ. A value of
// another type reads as the default, and so does a text that the code page
// cannot spell exactly (the registry holds texts in UTF-16, and a user may
// have written any character there).
u32 get_dword(const char* name, u32 default_value);
String get_string(const char* name, const char* default_text);
// The same text as the system holds it; false when there is none.
bool get_wide_string(const char* name, WideText& out);
bool set_dword(const char* name, u32 value, u32 flags);
bool set_string(const char* name, const char* text, u32 flags);
bool delete_value(const char* name);

// Reads the REG_SZ value named by the last component of path, below root.
// The key is created when missing, and a missing value reads as an empty
// text; only an unusable path or key gives default_text. A value that the
// code page cannot spell reads as an empty text.
String read_registry_string(HKEY root, const char* path, const char* default_text);
// The same value as the system holds it; false for an unusable path or key.
bool read_registry_wide(HKEY root, const char* path, WideText& out);
// A value that names a path, spelled as path_spelling does (its short name
// where the code page cannot spell it); empty where neither can be spelled.
String read_registry_path(HKEY root, const char* path);

// A text of the machine's own registry, below HKEY_LOCAL_MACHINE, which only
// administrators change: REG_SZ, or REG_EXPAND_SZ expanded. native_view reads
// what a 64-bit program sees, where a 32-bit one on 64-bit Windows would see
// its own view (older systems ignore the flag). Creates no key; empty when
// the key or the value is missing or of another type.
String machine_text(const char* key, const char* name, bool native_view);
bool machine_wide_text(const char* key, const char* name, bool native_view, WideText& out);
// The views of a 64-bit Windows' registry, for the machine's keys that a
// program of the other architecture wrote: the native (64-bit) one, and the
// 32-bit one, where the system puts the keys of 32-bit programs. 0 is the
// process's own.
const u32 registry_view_64 = 0x0100;
const u32 registry_view_32 = 0x0200;
// The view that the programs of the other architecture use: the 32-bit one
// for a 64-bit program, the native one for a 32-bit program on 64-bit
// Windows; 0 where there is no other (32-bit Windows).
u32 other_registry_view();
// machine_text of a key in that view, and whether the key is there; both
// only read.
String machine_view_text(const char* key, const char* name, u32 view);
bool machine_key_exists(const char* key, u32 view);
// The machine's key of the system's folders (ProgramFilesDir and the rest),
// below HKEY_LOCAL_MACHINE.
extern const char current_version_key[];
