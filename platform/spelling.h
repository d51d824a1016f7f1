// Texts between the system, which names files, folders, values and command
// lines in UTF-16, and the installer, which holds every text in the code page.
//
// The system's code-page ("A") calls hand back a character that the code page
// cannot spell as a look-alike from their best-fit table: a fullwidth quote
// as ", a fullwidth solidus as /, a fullwidth x as x. A name that a user chose
// would then become another name, a switch or a quote in the hands of the
// elevated run. So every text that a user can influence is read through the
// wide call and spelled here: exactly, or not at all. Texts that go the other
// way, from the code page to the system, always have their wide spelling.
#pragma once

#include <windows.h>

#include "foundation/foundation.h"

// A nul-terminated UTF-16 text for the system's wide calls.
class WideText {
public:
    WideText();
    // The wide spelling of a text in the code page.
    explicit WideText(const char* text);
    WideText(const WideText& other);
    ~WideText();
    WideText& operator=(const WideText&) = delete;

    const wchar_t* text() const;
    wchar_t* buffer() { return reinterpret_cast<wchar_t*>(bytes.data()); }
    i32 length() const { return length_; }
    bool is_empty() const { return length_ == 0; }
    // Room for n characters and the terminator; the text is what buffer()
    // then holds up to its first nul or n characters.
    void set_length(i32 n);
    i32 sync_length();
    void append(const wchar_t* text, i32 count);
    void append(const char* text) { append(WideText(text)); }
    void append(const WideText& other) { append(other.text(), other.length()); }
    // Cuts the text after its last backslash; false when it has none.
    bool cut_after_last_backslash();

private:
    ByteBuffer bytes;
    i32 length_;
};

// The spelling of count wide characters in code_page (CP_ACP, or CP_OEMCP
// for the console). False when a character has no spelling of its own: out
// then holds '?' in its place and is for showing only.
bool spell_exactly(const wchar_t* text, i32 count, String& out, UINT code_page);
bool spell_exactly(const WideText& text, String& out, UINT code_page = CP_ACP);
// A path that the system gave: its exact spelling in code_page, else the
// exact spelling of its short (8.3) name where the volume keeps one, else
// empty.
String path_spelling(const WideText& path, UINT code_page = CP_ACP);

// Puts into text what a system call writes into a buffer of room characters
// and its terminator: call(argument, buffer, room + 1) returns the text's
// length, or the room it needs. False, and text unchanged, when the call
// failed or needed more. One function, not a template, so that the stub
// carries it once.
typedef DWORD (*SystemTextCall)(const void* argument, wchar_t* buffer, DWORD room);
bool take_system_text(WideText& text, DWORD room, SystemTextCall call, const void* argument = nullptr);
// GetFullPathNameW of the wide path that argument points to, for take_system_text.
DWORD full_path_call(const void* path, wchar_t* buffer, DWORD room);
