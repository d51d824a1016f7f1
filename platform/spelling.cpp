// The one way from a wide text to the code page: WC_NO_BEST_FIT_CHARS and
// the "default character used" flag, so that a look-alike never stands in
// for a character. Where the code page is UTF-8 (an option of newer
// Windows), every character has its spelling and the flag may not be asked
// for; a broken surrogate then fails the conversion instead.
#include "platform/spelling.h"

#include <string.h>

namespace {

const wchar_t no_text[] = L"";

UINT actual_code_page(UINT code_page) {
    if (code_page == CP_ACP) return GetACP();
    if (code_page == CP_OEMCP) return GetOEMCP();
    return code_page;
}

}  // namespace

WideText::WideText() : length_(0) {}

WideText::WideText(const WideText& other) : length_(0) { append(other); }

WideText::~WideText() {}

WideText::WideText(const char* text) : length_(0) {
    if (!text || !*text) return;
    i32 count = static_cast<i32>(strlen(text));
    int needed = MultiByteToWideChar(CP_ACP, 0, text, count, nullptr, 0);
    if (needed <= 0) return;
    set_length(needed);
    MultiByteToWideChar(CP_ACP, 0, text, count, buffer(), needed);
    sync_length();
}

const wchar_t* WideText::text() const {
    return length_ > 0 ? reinterpret_cast<const wchar_t*>(bytes.data()) : no_text;
}

void WideText::set_length(i32 n) {
    if (n <= 0) {
        bytes.clear();
        length_ = 0;
        return;
    }
    bytes.set_size((n + 1) * static_cast<i32>(sizeof(wchar_t)));
    buffer()[n] = 0;
    length_ = n;
}

i32 WideText::sync_length() {
    if (length_ <= 0) return 0;
    i32 n = 0;
    const wchar_t* text = buffer();
    while (n < length_ && text[n]) ++n;
    set_length(n);
    return n;
}

void WideText::append(const wchar_t* text, i32 count) {
    if (count <= 0) return;
    i32 start = length_;
    set_length(start + count);
    memcpy(buffer() + start, text, static_cast<size_t>(count) * sizeof(wchar_t));
}

bool WideText::cut_after_last_backslash() {
    for (i32 at = length_ - 1; at >= 0; --at)
        if (buffer()[at] == L'\\') {
            set_length(at + 1);
            return true;
        }
    return false;
}

bool spell_exactly(const wchar_t* text, i32 count, String& out, UINT code_page) {
    out.clear();
    if (count <= 0) return true;
    bool utf8 = actual_code_page(code_page) == CP_UTF8;
    DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL used_default = FALSE;
    BOOL* used = utf8 ? nullptr : &used_default;
    int needed = WideCharToMultiByte(code_page, flags, text, count, nullptr, 0, nullptr, used);
    if (needed > 0) {
        out.set_length(needed);
        needed = WideCharToMultiByte(code_page, flags, text, count, out.buffer(), needed, nullptr, used);
    }
    if (needed <= 0) {
        // Not even a spelling to show: one '?' a character.
        out.clear();
        for (i32 i = 0; i < count; ++i) out.append('?');
        return false;
    }
    out.set_length(needed);
    // A nul inside the text would end it short of what the system named.
    return !used_default && out.sync_length() == needed;
}

bool spell_exactly(const WideText& text, String& out, UINT code_page) {
    return spell_exactly(text.text(), text.length(), out, code_page);
}

bool take_system_text(WideText& text, DWORD room, SystemTextCall call, const void* argument) {
    WideText result;
    result.set_length(static_cast<i32>(room));
    DWORD length = call(argument, result.buffer(), room + 1);
    if (length == 0 || length > room) return false;
    result.set_length(static_cast<i32>(length));
    text.set_length(0);
    text.append(result);
    return true;
}

DWORD full_path_call(const void* path, wchar_t* buffer, DWORD room) {
    return GetFullPathNameW(static_cast<const wchar_t*>(path), room, buffer, nullptr);
}

String path_spelling(const WideText& path, UINT code_page) {
    String spelled;
    if (spell_exactly(path, spelled, code_page)) return spelled;
    WideText short_path;
    if (!take_system_text(
            short_path, MAX_PATH * 2,
            [](const void* long_path, wchar_t* buffer, DWORD room) {
                return GetShortPathNameW(static_cast<const wchar_t*>(long_path), buffer, room);
            },
            path.text()))
        return String();
    return spell_exactly(short_path, spelled, code_page) ? spelled : String();
}
