// sea-manual: writes the documentation that the build makes from the command
// table, the same text as `sea COMMAND --help`.
//   sea-manual man DIR          DIR/sea.1 and DIR/sea-COMMAND.1
//   sea-manual completion FILE  the bash completion
//   sea-manual reference FILE   the command reference in Markdown
#include "builder/manual.h"

#include <stdio.h>

#include <string>

namespace {

bool write(const std::string& path, const std::string& text) {
    FILE* out = fopen(path.c_str(), "wb");
    bool written = out && fwrite(text.data(), 1, text.size(), out) == text.size();
    if (out && fclose(out) != 0) written = false;
    if (!written) fprintf(stderr, "sea-manual: cannot write %s\n", path.c_str());
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    std::string what = argc == 3 ? argv[1] : "";
    if (what == "man") {
        for (const std::string& page : manual_pages()) {
            if (!write(std::string(argv[2]) + "/" + page + ".1", manual_page(page, SEA_VERSION))) return 1;
        }
        return 0;
    }
    if (what == "completion") return write(argv[2], bash_completion()) ? 0 : 1;
    if (what == "reference") return write(argv[2], command_reference()) ? 0 : 1;
    fprintf(stderr, "usage: sea-manual man DIR | completion FILE | reference FILE\n");
    return 2;
}
