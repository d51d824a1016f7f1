// A program planted where the installer must never look for one: copied into
// a scenario's prefix as cmd.exe, command.com or notepad.exe (beside the
// installer, in a PATH folder, named by COMSPEC, or over the real one), it
// appends "its own path: its command line" to C:\planted.txt and ends, so
// that the scenario reads back which of them ran and how. When its last
// argument, in quotes, names a file, the first line of text there follows,
// indented: what a Notepad in its place would have shown.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char line[2048];
    DWORD length = GetModuleFileNameA(nullptr, line, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) length = 0;
    const char* command = GetCommandLineA();
    line[length++] = ':';
    line[length++] = ' ';
    while (*command && length < sizeof line - 2) line[length++] = *command++;
    line[length++] = '\r';
    line[length++] = '\n';
    // The last quoted argument, and the first line of the file it names.
    const char* end = GetCommandLineA() + lstrlenA(GetCommandLineA());
    if (end - GetCommandLineA() > 2 && end[-1] == '"') {
        const char* start = end - 2;
        while (start > GetCommandLineA() && *start != '"') --start;
        char shown[MAX_PATH];
        int name_length = static_cast<int>(end - start - 2);
        HANDLE file = INVALID_HANDLE_VALUE;
        if (*start == '"' && name_length > 0 && name_length < MAX_PATH) {
            lstrcpynA(shown, start + 1, name_length + 1);
            file = CreateFileA(shown, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        }
        DWORD got = 0;
        if (file != INVALID_HANDLE_VALUE && ReadFile(file, shown, sizeof shown - 1, &got, nullptr)) {
            DWORD at = 0;
            while (at < got && (shown[at] == '\r' || shown[at] == '\n')) ++at;
            line[length++] = ' ';
            line[length++] = ' ';
            while (at < got && shown[at] != '\r' && shown[at] != '\n' && length < sizeof line - 2)
                line[length++] = shown[at++];
            line[length++] = '\r';
            line[length++] = '\n';
        }
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    HANDLE record = CreateFileA("C:\\planted.txt", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (record == INVALID_HANDLE_VALUE) return 2;
    DWORD written = 0;
    WriteFile(record, line, length, &written, nullptr);
    CloseHandle(record);
    return 0;
}
