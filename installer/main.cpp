// The entry point and the order of a run. It never returns: every end, a
// success included, goes through terminate_run with exit code 1.
#include "installer/installer.h"

namespace {

CORE_NORETURN void run_uninstall() {
    // The uninstaller reads no archive; its file is the self-removal's to delete.
    release_running_image();
    if (product_name.is_empty()) show_usage("Product name required");
    // Only the installation's own uninstaller removes itself, and by the path
    // that the installation recorded: the same program started from a
    // Downloads folder with /u is the user's installer, in folders that are
    // the user's to change under it.
    String location;
    bool removed = uninstall_product(&location);
    String uninstaller = join_path(location.text(), uninstaller_file_name);
    if (removed && is_running_image(uninstaller.text())) start_self_removal(uninstaller.text());
    terminate_run();
}

CORE_NORETURN void run_install(InstallSession& session) {
    find_self_path(session);
    open_self(session);
    load_archive_header(session.archive_file, session.archive_offset, session.archive_end, session.header);
    run_pre_installation(session);
    extract_and_store(session);
    register_installation(session);
    finish_installation(session);
}

}  // namespace

int WINAPI WinMain(HINSTANCE module_instance, HINSTANCE, LPSTR, int) {
    // Value-initialised: the whole session is cleared in one go, and the
    // members' own set-up finds nothing left to store (some 500 bytes of
    // single stores otherwise).
    InstallSession session = InstallSession();
    session.command_line_unspellable = !program_arguments(session.command_line);
    start_up(module_instance);
    parse_command_line(session);
    if (session.uninstall_requested) run_uninstall();
    run_install(session);
}
