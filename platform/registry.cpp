// The registry layer's state is one current key and the stack of the keys
// that were current before each open still in force. Both live in a
// function-level static so that the installer gets no static constructor for
// them; the program has one thread, so nothing guards them.
//
// Texts are written as their bytes without a terminating zero (the data
// length is the text length), so the reader adds the terminator itself and
// never trusts the stored data to bring one.
#include "platform/registry.h"

#include <string.h>

#include "platform/path.h"
#include "platform/spelling.h"
#include "platform/system_calls.h"

// The registry's internal checks name their condition, this unit and the line.
#define registry_assert(condition) \
    ((condition) ? (void)0 : assertion_failed(#condition, "registry", __LINE__))

namespace {

struct RegistryState {
    HKEY current_key = nullptr;
    Stack<HKEY> reg_key_stack;
};

RegistryState& state() {
    static RegistryState registry;
    return registry;
}

HKEY software_root(bool current_user) { return current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

String software_path(const char* subpath) { return String("Software\\") + subpath; }

}  // namespace

int open_key(HKEY parent, const char* path) {
    // A null path would open the parent itself; no caller means that.
    if (!path) return reg_open_failed;
    static char no_class[] = "";
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (system_call(RegCreateKeyExA)(parent, path, 0, no_class, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return reg_open_failed;
    RegistryState& registry = state();
    registry.reg_key_stack.push(registry.current_key);
    registry.current_key = key;
    return disposition == REG_CREATED_NEW_KEY ? reg_created_new : reg_opened_existing;
}

void close_key() {
    RegistryState& registry = state();
    Stack<HKEY>& reg_key_stack = registry.reg_key_stack;
    registry_assert(!reg_key_stack.is_empty());
    if (registry.current_key) RegCloseKey(registry.current_key);
    registry.current_key = reg_key_stack.pop();
}

int open_software_key(const char* subpath, bool current_user) {
    return open_key(software_root(current_user), software_path(subpath).text());
}

int open_software_key_or_fail(const char* subpath, bool current_user) {
    int result = open_software_key(subpath, current_user);
    if (result == reg_open_failed) fatal_error("Unable to open registry key '%s'", subpath ? subpath : "");
    return result;
}

int open_subkey(const char* path) {
    HKEY current = state().current_key;
    return current ? open_key(current, path) : reg_open_failed;
}

bool key_exists(HKEY root, const char* path) {
    if (!path || !*path) return false;
    HKEY key = nullptr;
    if (system_call(RegOpenKeyExA)(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool software_key_exists(const char* subpath, bool current_user) {
    return key_exists(software_root(current_user), software_path(subpath).text());
}

bool key_is_empty() {
    HKEY current = state().current_key;
    if (!current) return true;
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyA(current, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return true;
    return subkeys == 0 && values == 0;
}

bool subkey_is_empty(const char* name) {
    if (open_subkey(name) == reg_open_failed) return true;
    bool empty = key_is_empty();
    close_key();
    return empty;
}

bool delete_key(const char* name, bool only_if_empty) {
    HKEY current = state().current_key;
    // An empty name names no subkey: the system would take it as the current
    // key itself and delete the key the caller holds open.
    if (!current || !name || !*name) return false;
    if (only_if_empty && !subkey_is_empty(name)) return false;
    return system_call(RegDeleteKeyA)(current, name) == ERROR_SUCCESS;
}

bool delete_key_at(HKEY root, const char* parent_path, const char* name, bool only_if_empty) {
    if (open_key(root, parent_path) == reg_open_failed) return false;
    bool deleted = delete_key(name, only_if_empty);
    close_key();
    return deleted;
}

bool delete_key_path(HKEY root, const char* path, bool only_if_empty) {
    String parent, name;
    if (!path || !split_path(path, parent, name)) return false;
    return delete_key_at(root, parent.text(), name.text(), only_if_empty);
}

bool delete_software_key(const char* subpath, bool current_user, bool only_if_empty) {
    return delete_key_path(software_root(current_user), software_path(subpath).text(), only_if_empty);
}

bool delete_software_subkey(const char* parent_subpath, const char* name, bool current_user,
                            bool only_if_empty) {
    return delete_key_at(software_root(current_user), software_path(parent_subpath).text(), name,
                         only_if_empty);
}

u32 get_dword(const char* name, u32 default_value) {
    registry_assert(name != NULL);
    HKEY current = state().current_key;
    if (!current) return default_value;
    DWORD type = 0, value = 0, size = sizeof(value);
    if (RegQueryValueExA(current, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
        return default_value;
    return type == REG_DWORD && size == sizeof(value) ? value : default_value;
}

namespace {

// A REG_SZ value of key, or with expandable also a REG_EXPAND_SZ one (then
// expanded), as the system stores it: in UTF-16. Its text ends at its first
// nul, and a value without one gets its own.
bool query_text(HKEY key, const char* name, WideText& out, bool expandable) {
    out.set_length(0);
    WideText wide_name(name);
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, wide_name.text(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        !(type == REG_SZ || (expandable && type == REG_EXPAND_SZ)))
        return false;
    if (size == 0) return true;
    // A value beyond what any text may hold is foreign data, not ours.
    if (size > static_cast<DWORD>(String::max_length)) return false;
    i32 count = static_cast<i32>(size / sizeof(wchar_t)) + 1;
    out.set_length(count);
    memset(out.buffer(), 0, (count + 1) * sizeof(wchar_t));
    DWORD room = count * sizeof(wchar_t);
    if (RegQueryValueExW(key, wide_name.text(), nullptr, &type, reinterpret_cast<BYTE*>(out.buffer()), &room) !=
            ERROR_SUCCESS ||
        !(type == REG_SZ || (expandable && type == REG_EXPAND_SZ)))
        return false;
    out.sync_length();
    if (type == REG_SZ || out.is_empty()) return true;
    WideText expanded;
    expanded.set_length(MAX_PATH * 2);
    DWORD length = ExpandEnvironmentStringsW(out.text(), expanded.buffer(), MAX_PATH * 2 + 1);
    if (length == 0 || length > MAX_PATH * 2 + 1) return false;
    expanded.sync_length();
    out.set_length(0);
    out.append(expanded);
    return true;
}

}  // namespace

bool get_wide_string(const char* name, WideText& out) {
    registry_assert(name != NULL);
    HKEY current = state().current_key;
    return current && query_text(current, name, out, false);
}

// Read wide and spelled exactly: a value that the code page cannot spell is
// one that cannot be read, never its look-alike.
String get_string(const char* name, const char* default_text) {
    WideText wide;
    String text;
    if (!get_wide_string(name, wide) || !spell_exactly(wide, text)) return String(default_text);
    return text;
}

bool set_dword(const char* name, u32 value, u32 flags) {
    registry_assert(name != NULL);
    HKEY current = state().current_key;
    if (!current) return false;
    if ((flags & reg_delete_when_empty) && value == 0) {
        delete_value(name);
        return true;
    }
    DWORD data = value;
    return system_call(RegSetValueExA)(current, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)) ==
           ERROR_SUCCESS;
}

bool set_string(const char* name, const char* text, u32 flags) {
    registry_assert(name != NULL);
    HKEY current = state().current_key;
    if (!current) return false;
    bool empty = !text || !*text;
    if ((flags & reg_delete_when_empty) && empty) return delete_value(name);
    // A missing text without the flag is written as the empty text it stands for.
    if (!text) text = "";
    return system_call(RegSetValueExA)(current, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(strlen(text))) == ERROR_SUCCESS;
}

bool delete_value(const char* name) {
    HKEY current = state().current_key;
    if (!current || !name) return false;
    return system_call(RegDeleteValueA)(current, name) == ERROR_SUCCESS;
}

bool read_registry_wide(HKEY root, const char* path, WideText& out) {
    out.set_length(0);
    String key_path, value_name;
    if (!path || !split_path(path, key_path, value_name)) return false;
    if (open_key(root, key_path.text()) == reg_open_failed) return false;
    get_wide_string(value_name.text(), out);
    close_key();
    return true;
}

String read_registry_string(HKEY root, const char* path, const char* default_text) {
    WideText wide;
    String text;
    if (!read_registry_wide(root, path, wide)) return String(default_text);
    return spell_exactly(wide, text) ? text : String();
}

String read_registry_path(HKEY root, const char* path) {
    WideText wide;
    if (!read_registry_wide(root, path, wide)) return String();
    return path_spelling(wide);
}

const char current_version_key[] = "Software\\Microsoft\\Windows\\CurrentVersion";

namespace {

bool view_wide_text(const char* key_path, const char* name, u32 view, WideText& out) {
    out.set_length(0);
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return false;
    bool read = query_text(key, name, out, true);
    RegCloseKey(key);
    return read && !out.is_empty();
}

}  // namespace

bool machine_wide_text(const char* key_path, const char* name, bool native_view, WideText& out) {
    return view_wide_text(key_path, name, native_view ? registry_view_64 : 0, out);
}

String machine_view_text(const char* key_path, const char* name, u32 view) {
    WideText wide;
    String text;
    if (!view_wide_text(key_path, name, view, wide) || !spell_exactly(wide, text)) return String();
    return text;
}

String machine_text(const char* key_path, const char* name, bool native_view) {
    return machine_view_text(key_path, name, native_view ? registry_view_64 : 0);
}

bool machine_key_exists(const char* key_path, u32 view) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

u32 other_registry_view() {
#ifdef _WIN64
    return registry_view_32;
#else
    // On 32-bit Windows the view flags are ignored: the "other" view would
    // be this one again.
    BOOL emulated = FALSE;
    if (!IsWow64Process(reinterpret_cast<HANDLE>(-1), &emulated) || !emulated) return 0;
    return registry_view_64;
#endif
}
