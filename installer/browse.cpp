// The shell's folder dialog for the installation directory. It starts on
// the current choice; a typed path that is no existing folder comes back
// through the callback (browse_callback.cpp) in browse_result, and the
// dialog then returns no item. The dialog is the wide one: a folder that
// the user picks comes back as the system names it, and is spelled exactly
// in the code page or by its short name (platform/spelling.h), never as a
// look-alike of it.
#include <shlobj.h>

#include "installer/installer.h"

namespace {

const UINT browse_flags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE;

void free_item(IMalloc* allocator, LPITEMIDLIST item) {
    if (item) allocator->Free(item);
}

}  // namespace

bool browse_for_directory(String& directory, const char* prompt) {
    LPITEMIDLIST root = nullptr;
    core_assert(SUCCEEDED(SHGetSpecialFolderLocation(background_window, CSIDL_DRIVES, &root)));
    BROWSEINFOW browse = {};
    WideText title(prompt);
    browse.hwndOwner = background_window;
    browse.pidlRoot = root;
    browse.lpszTitle = title.text();
    browse.ulFlags = browse_flags;
    browse.lpfn = browse_callback;
    browse.lParam = reinterpret_cast<LPARAM>(directory.text());
    browse_result.clear();
    LPITEMIDLIST chosen = SHBrowseForFolderW(&browse);
    IMalloc* allocator = nullptr;
    bool have_allocator = SUCCEEDED(SHGetMalloc(&allocator));
    if (!chosen) {
        if (have_allocator) {
            free_item(allocator, root);
            allocator->Release();
        }
        return typed_choice(directory);
    }
    bool kept = untouched_start();
    WideText path;
    bool ok = kept;
    if (!kept) {
        path.set_length(MAX_PATH);
        ok = SHGetPathFromIDListW(chosen, path.buffer()) != FALSE;
        path.sync_length();
    }
    if (have_allocator) {
        free_item(allocator, chosen);
        free_item(allocator, root);
        allocator->Release();
    }
    if (kept) return true;
    directory = ok ? path_spelling(path) : String();
    return ok && !directory.is_empty();
}
