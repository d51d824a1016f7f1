// The folder dialog's callback: it selects the current choice when the
// dialog opens (or the nearest folder above it that exists), and checks a typed path that is no existing folder, refusing
// what can never be an installation directory (the dialog stays open) and
// keeping the rest in browse_result (the dialog closes with no item).
#include <shlobj.h>

#include "installer/installer.h"

String browse_result;

namespace {

const int edit_box_id = 14148;

// A dialog cannot select a folder not made yet, and some cannot select
// every existing one either: they leave their root or the Desktop selected
// and give that for an untouched OK. So the nearest existing folder is
// selected, and an OK before the user has moved the selection means the
// start itself.
bool selection_moved;
bool settling_selection;

String nearest_existing_folder(String folder) {
    while (folder.length() > 3 && !directory_exists(folder.text())) {
        i32 at = folder.find_last_char('\\');
        if (at < 2) break;
        folder.truncate(at == 2 ? 3 : at);
    }
    return folder;
}

int refuse_typed(HWND window, const char* text) {
    MessageBoxA(window, text, "Error", MB_ICONHAND);
    return 1;
}

// Only an accepted path becomes the choice: a refused one stays in the
// dialog, and a Cancel after it must come back as a Cancel.
int check_typed_path(HWND window, const char* typed) {
    String path(typed);
    browse_result.clear();
    if (path.is_empty()) return 1;
    if (!is_valid_path(path)) {
        String text = formatted("This file path is illegal:\r\n%s", path.text());
        return refuse_typed(window, text.text());
    }
    if (!has_drive_root(path.text()))
        return refuse_typed(window, "You must specify a complete drive and path such as \"c:\\work\"");
    if (path.length() <= 3) return refuse_typed(window, "You cannot install to the root of a drive.");
    browse_result = path;
    return 0;
}

}  // namespace

bool untouched_start() { return !selection_moved; }

bool typed_choice(String& directory) {
    if (browse_result.is_empty()) return false;
    directory = browse_result;
    return true;
}

int CALLBACK browse_callback(HWND window, UINT message, LPARAM parameter, LPARAM data) {
    if (message == BFFM_INITIALIZED) {
        center_window(window);
        String start(reinterpret_cast<const char*>(data));
        String shown = nearest_existing_folder(start);
        selection_moved = false;
        settling_selection = true;
        WideText selection(shown.text());
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(selection.text()));
        settling_selection = false;
        SetDlgItemTextA(window, edit_box_id, start.text());
        return 0;
    }
    if (message == BFFM_SELCHANGED) {
        if (!settling_selection) selection_moved = true;
        return 0;
    }
    if (message == BFFM_VALIDATEFAILEDW) {
        // A typed character without its own spelling would be taken as a
        // look-alike: the path is refused as one no file name may hold.
        String typed;
        const wchar_t* text = reinterpret_cast<const wchar_t*>(parameter);
        if (!spell_exactly(text, lstrlenW(text), typed, CP_ACP)) {
            browse_result.clear();
            String refusal = formatted("This file path is illegal:\r\n%s", typed.text());
            return refuse_typed(window, refusal.text());
        }
        return check_typed_path(window, typed.text());
    }
    return 0;
}

