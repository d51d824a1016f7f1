// The `sea` program: one binary with a subcommand per job, in the manner of
// the familiar archivers. It builds installers from manifests on top of the
// installer stub embedded in it, and shows, checks, extracts (and, for tests,
// damages) the installers it finds.
//
// The foundation's fatal report (the decoder's "Decompress error" among
// them) becomes an exception here, so that every failure is printed in one
// place, temporary files are removed on the way out, and the exit status is
// 1 for a failure (2 for diff, whose 1 means "they differ") and 2 for a
// command line it does not understand.
#include "builder/build.h"
#include "builder/command_line.h"
#include "builder/damage.h"
#include "builder/diff.h"
#include "builder/extract.h"
#include "builder/info.h"
#include "builder/progress.h"
#include "builder/sha256.h"
#include "builder/signing.h"
#include "builder/starter.h"
#include "builder/try.h"

#include "builder/ansi.h"
#include "builder/system.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

// Each bytes and size pair is one program linked into this binary; the two _time values become
// StubImage::modified when the carried stub is used, and load_stub reads an x86-64 stub size below
// 2 as not carried.
extern const unsigned char sea_embedded_stub[];
extern const size_t sea_embedded_stub_size;
extern const long long sea_embedded_stub_time;
extern const unsigned char sea_embedded_robot[];
extern const size_t sea_embedded_robot_size;
extern const unsigned char sea_embedded_stub64[];
extern const size_t sea_embedded_stub64_size;
extern const long long sea_embedded_stub64_time;
extern const unsigned char sea_embedded_robot64[];
extern const size_t sea_embedded_robot64_size;

namespace {

// The version, and which installer programs this sea builds on and tries
// with: two builds of one version may carry different ones.
std::string version_text() {
    // One line of the version text: a label and the bytes whose SHA-256 that line shows.
    struct Carried {
        const char* what;
        const unsigned char* bytes;
        size_t size;
    };
    const Carried carried[] = {
        {"installer program (i686)", sea_embedded_stub, sea_embedded_stub_size},
        {"robot (i686)", sea_embedded_robot, sea_embedded_robot_size},
        {"installer program (x86-64)", sea_embedded_stub64, sea_embedded_stub64_size},
        {"robot (x86-64)", sea_embedded_robot64, sea_embedded_robot64_size},
    };
    std::string text = std::string("sea ") + SEA_VERSION + "\n";
    for (const Carried& program : carried) {
        char line[64];
        // The label is padded to 27 columns so the hashes line up; the longest label, "installer
        // program (x86-64)", is 26 characters, so every label keeps at least one space before the
        // trailing one.
        snprintf(line, sizeof line, "%-27s ", program.what);
        // A size of zero prints "not carried" in place of the hash of nothing.
        text += line + (program.size ? "sha256 " + sha256_hex(program.bytes, program.size) : std::string("not carried")) +
                "\n";
    }
    return text;
}

// What the foundation's fatal report carries out of the code below it.
class FatalReport : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Requires exactly count words, e.g. diff with three gives "too many arguments"; the UsageError
// reaches main, which prints the command's usage and exits with 2.
void expect_words(const Arguments& arguments, size_t count) {
    if (arguments.words.size() == count) return;
    throw UsageError(arguments.command, arguments.words.size() < count ? "too few arguments" : "too many arguments");
}

// The stub of the architecture that --architecture or the manifest chooses:
// the one sea carries, or --stub's, which must be of that architecture.
// Chosen by neither, --stub's own machine decides, and the carried stub is
// the x86 one.
StubImage load_stub(const Arguments& arguments, const Manifest& manifest) {
    // The manifest's architecture is the default and --architecture overrides it; with neither,
    // chosen stays empty.
    std::optional<Architecture> chosen = manifest.architecture;
    if (!arguments.architecture.empty()) chosen = parse_architecture(arguments.architecture);
    // "the installer is to be x86-64 (--architecture x86-64)", for messages.
    std::string chooser;
    // The chooser text exists only when something chose, e.g. "the installer is to be x86-64
    // (--architecture x86-64)" or, from the manifest, "setup.toml: architecture = "x86-64"" with
    // the manifest's path.
    if (chosen) {
        std::string name = architecture_name(*chosen);
        chooser = "the installer is to be " + name + " (" +
                  (arguments.architecture.empty() ? manifest.path + ": architecture = \"" + name + "\""
                                                  : "--architecture " + name) +
                  ")";
    }
    StubImage stub;
    // Without --stub the embedded program is used: the x86-64 one only when x86-64 was chosen, the
    // i686 one for any other choice and for no choice.
    if (arguments.stub.empty()) {
        if (chosen == Architecture::x86_64) {
            // An embedded file that is missing is one byte.
            if (sea_embedded_stub64_size < 2)
                throw BuildError(chooser + ", but this sea carries no x86-64 installer program; give one with "
                                 "--stub FILE (an x86-64 build of sea-stub.exe), or use the sea of a Linux "
                                 "build, which carries both");
            stub.bytes.assign(sea_embedded_stub64, sea_embedded_stub64 + sea_embedded_stub64_size);
            stub.modified = sea_embedded_stub64_time;
        } else {
            stub.bytes.assign(sea_embedded_stub, sea_embedded_stub + sea_embedded_stub_size);
            stub.modified = sea_embedded_stub_time;
        }
        return stub;
    }
    stub.path = arguments.stub;
    FILE* in = fopen(arguments.stub.c_str(), "rb");
    if (!in) throw BuildError("cannot read the stub " + arguments.stub);
    unsigned char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) stub.bytes.insert(stub.bytes.end(), buffer, buffer + n);
    fclose(in);
    // modified is set only when file_modified succeeds; otherwise StubImage keeps its own default.
    int64_t modified = 0;
    if (file_modified(arguments.stub, modified)) stub.modified = modified;
    // machine is empty when the stub's machine is not an architecture sea knows, and the message
    // then uses architecture_summary.
    std::optional<Architecture> machine = program_architecture(stub.bytes);
    // What is no Windows program at all, stub_problem names.
    if (chosen && machine != chosen && program_machine(stub.bytes) != 0) {
        std::string is = machine ? std::string("an ") + architecture_name(*machine) + " program"
                                 : "a program for " + architecture_summary(stub.bytes);
        throw BuildError("the stub " + arguments.stub + " is " + is + ", but " + chooser +
                         "; give the stub of that architecture, or leave --stub out");
    }
    return stub;
}

// Unset or empty gives no fixed date; "12x" or a negative number is a usage error, and a valid
// value pins the build's dates.
std::optional<int64_t> source_date_epoch() {
    const char* text = getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    long long value = strtoll(text, &end, 10);
    if (*end || value < 0) throw UsageError("", "SOURCE_DATE_EPOCH must be a number of seconds");
    return value;
}

// SEA_MEMORY_LIMIT lifts (or lowers) the limit of a 32-bit installer's
// memory, so that bench/largest-product.sh can build products beyond it.
ManifestOptions build_options() {
    ManifestOptions options;
    options.source_date_epoch = source_date_epoch();
    // A set variable must be a whole positive number: empty, trailing characters or 0 are refused;
    // when unset, options keeps its default limit.
    if (const char* text = getenv("SEA_MEMORY_LIMIT")) {
        char* end = nullptr;
        unsigned long long limit = strtoull(text, &end, 10);
        if (!*text || *end || limit == 0) throw UsageError("", "SEA_MEMORY_LIMIT must be a number of bytes");
        options.memory_limit = limit;
    }
    return options;
}

// Adds an "s" for every count but 1: "1 file", "0 files", "3 files".
std::string counted(size_t n, const char* thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Decimal units with one decimal: 9999 gives "9999 bytes", 10000 gives "10.0 KB", 12345678 gives
// "12.3 MB".
std::string amount(size_t bytes) {
    char text[32];
    if (bytes < 10000) {
        snprintf(text, sizeof text, "%zu bytes", bytes);
    } else if (bytes < 10000000) {
        snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1e3);
    } else {
        snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    }
    return text;
}

// estimate is true for check, which cannot know the compressed size, and adds "up to" and the
// note; build passes the exact need.
void warn_of_memory(uint64_t need, bool estimate) {
    fprintf(stderr,
            "sea: warning: the installer will hold %s%s in memory at once%s; a 32-bit installer can count on %s, "
            "and a machine that loads more libraries into every process leaves less\n",
            estimate ? "up to " : "", memory_amount(need).c_str(),
            estimate ? " (how well the files compress decides; sea build says exactly)" : "",
            memory_amount(installer_memory_limit).c_str());
}

// The installer and its disks would replace the manifest or a file the
// manifest names: refused before anything is written.
void refuse_output_over_input(const Manifest& manifest, const std::string& output) {
    namespace fs = std::filesystem;
    // Every file the build reads: the manifest, its text sources and each packed file's source.
    std::vector<std::string> inputs = {manifest.path};
    inputs.insert(inputs.end(), manifest.text_sources.begin(), manifest.text_sources.end());
    for (const ManifestFile& file : manifest.files) inputs.push_back(file.source);
    std::error_code error;
    // The folder the disk files go to; a bare name such as setup.exe gives an empty parent, read
    // as ".".
    fs::path folder = fs::path(output).parent_path();
    if (folder.empty()) folder = ".";
    for (const std::string& input : inputs) {
        fs::path path(input);
        std::string name = path.filename().string();
        // A disk file name is "Disk", one or more digits, then ".SEA", matched case-sensitively:
        // "Disk2.SEA" matches, while "Disk.SEA" and "DiskA.SEA" do not.
        bool disk = name.size() > 8 && name.compare(0, 4, "Disk") == 0 &&
                    name.compare(name.size() - 4, 4, ".SEA") == 0 &&
                    name.find_first_not_of("0123456789", 4) == name.size() - 4;
        // Comparing needs an existing output; errors go into error rather than throwing, and a
        // failed comparison counts as not replaced.
        bool replaced = fs::exists(output, error) && fs::equivalent(output, path, error);
        // A source named like a disk file in the output's folder would be overwritten by the disks
        // written beside the installer, so sharing a folder is enough.
        if (!replaced && disk) replaced = fs::equivalent(folder, path.parent_path().empty() ? "." : path.parent_path(), error);
        if (replaced) {
            throw BuildError("the output " + output + " would replace " +
                             (input == manifest.path ? "the manifest" : "the source " + input) +
                             "; choose another with -o");
        }
    }
}

// The order keeps failures cheap: the manifest is loaded, output over input and a bad signing
// setup are refused, and only then is anything packed; signing follows the build.
int build(const Arguments& arguments) {
    expect_words(arguments, 1);
    ManifestOptions dates = build_options();
    Manifest manifest = load_manifest(arguments.words[0], dates);
    std::string output = arguments.output.empty() ? "setup.exe" : arguments.output;
    refuse_output_over_input(manifest, output);
    // Checked before building so a signing setup that cannot work leaves no unsigned installer
    // behind.
    if (arguments.signing.requested()) {
        std::string problem = signing_problem(arguments.signing);
        if (!problem.empty()) throw BuildError(problem + "; nothing was built");
    }
    for (const std::string& warning : manifest_warnings(manifest)) fprintf(stderr, "sea: warning: %s\n", warning.c_str());
    // --level only tunes compression, so with compress = false it has no effect.
    if (arguments.level_given && !(manifest.header.flags & header_flag::compressed_payload))
        fprintf(stderr, "sea: warning: --level does nothing here: the manifest says compress = false\n");
    // A progress bar where someone watches: both streams on a terminal.
    ProgressBar bar(stderr, !arguments.quiet && is_terminal(stderr) && is_terminal(stdout));
    PackOptions pack = arguments.pack;
    // The packer counts compressed bytes straight into the bar's counter; bar lives until build
    // returns, so the pointer stays valid.
    pack.compressed = &bar.done();
    size_t total = 0;
    for (const ManifestFile& file : manifest.files) total += file.size;
    bar.begin("reading", total);
    // A new phase name restarts the bar with that phase's size; phases are compared by text, not
    // by pointer.
    ReadProgress progress = [&bar](const char* phase, size_t done, size_t size) {
        if (strcmp(bar.phase(), phase) != 0) bar.begin(phase, size);
        bar.set_done(done);
    };
    bool compress = manifest.header.flags & header_flag::compressed_payload;
    // Before packing, the bar switches to "compressing" over the plain total, or to "packing" with
    // size 0 when nothing is compressed.
    PackRunner runner = [&](const std::function<InstallerParts()>& pack_all) {
        bar.begin(compress ? "compressing" : "packing", compress ? total : 0);
        return pack_all();
    };
    BuildSummary summary = build_installer(manifest, load_stub(arguments, manifest), output, pack, dates, progress, runner);
    bar.stop();
    // build knows the exact memory need, so it warns without "up to".
    if (summary.memory_need > installer_memory_warning) warn_of_memory(summary.memory_need, false);
    if (arguments.signing.requested()) sign_installer(output, arguments.signing);
    // One part is the executable and the others are disks: 0 disks print "1 part", 2 disks print
    // "3 parts".
    printf("%s: %s, payload %s stored in %s, %zu part%s\n", output.c_str(), counted(summary.files, "file").c_str(),
           amount(summary.plain_payload).c_str(), amount(summary.stored_payload).c_str(), summary.disks + 1,
           summary.disks ? "s" : "");
    return 0;
}

// Runs every check of build that needs no writing: manifest, stub, file listing and the memory
// estimate.
int check(const Arguments& arguments) {
    expect_words(arguments, 1);
    ManifestOptions dates = build_options();
    Manifest manifest = load_manifest(arguments.words[0], dates);
    StubImage stub = load_stub(arguments, manifest);
    // An empty problem means the stub can carry an installer; otherwise the message names the
    // embedded program or the --stub path.
    std::string problem = stub_problem(stub.bytes);
    if (!problem.empty())
        throw BuildError((stub.path.empty() ? std::string("the embedded installer program") : "the stub " + stub.path) +
                         " " + problem);
    uint64_t total = 0;
    if (!manifest.files.empty()) printf("%s\n", (file_row_header() + "  <- source").c_str());
    for (const ManifestFile& file : manifest.files) {
        total += file.size;
        // A file without a fixed date gets the time it is installed.
        std::string date = file.date.is_set() ? date_text(file.date) : "(time of install)";
        printf("%s  <- %s\n", file_row(file.kind, file.size, date, file.shortcut_flags, file.name, file.label).c_str(),
               file.source.c_str());
    }
    printf("%s, %s\n", counted(manifest.files.size(), "file").c_str(), amount(total).c_str());
    std::vector<std::string> warnings = manifest_warnings(manifest);
    for (const std::string& warning : warnings) fprintf(stderr, "sea: warning: %s\n", warning.c_str());
    // The memory limit concerns 32-bit installers, so a 64-bit stub skips the estimate.
    if (!is_64_bit_program(stub.bytes)) {
        // Compression is not run here: the stored payload lies between
        // nothing and the plain one with its blocks' headers.
        PayloadShape shape = manifest_payload(manifest);
        refuse_beyond_memory_limit(shape, dates.memory_limit, shape.compressed);
        // The worst case for a compressed payload is taken as plain plus a block overhead, e.g.
        // plain 127000 gives 127000 + 1000 + 16 = 128016 stored bytes.
        if (shape.compressed) shape.stored = shape.plain + shape.plain / 127 + 16;
        uint64_t most = installer_memory_need(shape);
        if (most > installer_memory_warning) {
            warn_of_memory(most, shape.compressed);
            // "memory" is pushed only so that the last line says "builds, with warnings".
            warnings.push_back("memory");
        }
    }
    printf("%s: %s\n", manifest.path.c_str(), warnings.empty() ? "builds" : "builds, with warnings");
    return 0;
}

// init takes at most one folder and defaults to the current one.
int init(const Arguments& arguments) {
    if (arguments.words.size() > 1) throw UsageError("init", "too many arguments");
    namespace fs = std::filesystem;
    fs::path folder = arguments.words.empty() ? fs::path(".") : fs::path(arguments.words[0]);
    fs::path manifest = folder / "setup.toml";
    std::error_code error;
    // An existing setup.toml is refused so it is never overwritten; an error from exists counts as
    // absent.
    if (fs::exists(manifest, error)) throw BuildError(manifest.string() + " exists already; init writes only a new one");
    // create_directories succeeds on a folder that already exists, so init can run over an
    // existing files folder.
    fs::create_directories(folder / "files", error);
    if (error) throw BuildError("cannot make " + (folder / "files").string() + ": " + error.message());
    fs::path note = folder / "files" / "readme.txt";
    // An existing readme.txt is left as it is.
    if (!fs::exists(note, error)) {
        FILE* out = fopen(note.string().c_str(), "wb");
        if (!out) throw BuildError("cannot write " + note.string());
        fputs("Put the product's files in this folder.\r\n", out);
        fclose(out);
    }
    FILE* out = fopen(manifest.string().c_str(), "wb");
    std::string text = starting_manifest();
    // Opening, a short write and a failed close all give the same error; short-circuiting keeps
    // fclose from being called on a null file.
    if (!out || fwrite(text.data(), 1, text.size(), out) != text.size() || fclose(out) != 0)
        throw BuildError("cannot write " + manifest.string());
    printf("%s written; put the product's files in %s, then run sea check %s\n", manifest.string().c_str(),
           (folder / "files").string().c_str(), manifest.string().c_str());
    return 0;
}

int info(const Arguments& arguments) {
    expect_words(arguments, 1);
    fputs(installer_info(open_installer(arguments.words[0])).c_str(), stdout);
    return 0;
}

int list(const Arguments& arguments) {
    expect_words(arguments, 1);
    Installer installer = open_installer(arguments.words[0]);
    // The records come from the payload that gather_stored_payload assembles for the installer.
    std::vector<Record> records = read_records(installer, gather_stored_payload(installer).stored);
    printf("%s\n", file_row_header().c_str());
    for (const Record& record : records) {
        printf("%s\n", file_row(record.kind, record.content.size(), date_text(record.date), record.shortcut_flags,
                                record.name, record.label).c_str());
    }
    // The summary ends with the executable's architecture, not only a file count.
    printf("%s, %s\n", counted(records.size(), "file").c_str(), architecture_summary(installer.executable).c_str());
    return 0;
}

// Checks run in order, signature, header text, stub checksum, then payload and records, and the
// first failure throws after the signature line is printed.
int verify(const Arguments& arguments) {
    expect_words(arguments, 1);
    const std::string& path = arguments.words[0];
    // The signature first, so that a changed byte is named both as a broken
    // signature and with the archive's own code.
    Bytes file;
    bool signature_broken = false;
    // The signature is checked only when the file can be read; otherwise open_installer reports
    // the problem.
    if (read_installer_file(path, file)) {
        SignatureCheck signature = check_signature(path, file);
        printf("%s: %s\n", path.c_str(), signature_summary(signature).c_str());
        signature_broken = signature.broken();
    }
    Installer installer = open_installer(path);
    // The installer refuses such a header as soon as it has read it.
    if (const char* text = unsafe_header_text(installer.header)) {
        ArchiveProblem problem = ArchiveProblem::corrupt(corrupt::unsafe_name);
        throw ArchiveProblem(problem.code, std::string(problem.what()) + " (header text " + text + ")");
    }
    // A true result from check_stub means the image checksum failed; the message notes that the
    // installer checks it only with uninstall_support.
    if (check_stub(installer)) {
        ArchiveProblem problem = ArchiveProblem::corrupt(corrupt::image_checksum);
        bool checked = installer.header.flags & header_flag::uninstall_support;
        throw ArchiveProblem(problem.code, std::string(problem.what()) +
                                               (checked ? "" : " (the installer checks it only with uninstall_support)"));
    }
    GatheredPayload gathered = gather_stored_payload(installer);
    std::vector<Record> records = read_records(installer, gathered.stored);
    std::string parts;
    // Part 0 is the executable and part i is disk_file_name(i + 1), e.g. "executable 4096, "
    // followed by disk 2's name and size.
    for (size_t i = 0; i < gathered.part_sizes.size(); ++i) {
        parts += (i ? ", " : "") + (i ? disk_file_name(static_cast<int>(i) + 1) : std::string("executable")) + " " +
                 std::to_string(gathered.part_sizes[i]);
    }
    printf("%s: sound, %s; payload %d bytes (%s); %s\n", path.c_str(), counted(records.size(), "file").c_str(),
           installer.header.payload_size, parts.c_str(), architecture_summary(installer.executable).c_str());
    // Reached only when the archive passed every check: the sound line is already printed, and
    // main turns this into status 1.
    if (signature_broken) throw ArchiveProblem(0, "the archive is sound, but the signature is broken");
    return 0;
}

int sign(const Arguments& arguments) {
    expect_words(arguments, 1);
    if (!arguments.signing.requested()) throw UsageError("sign", "sign needs --sign-cert FILE and --sign-key FILE");
    sign_installer(arguments.words[0], arguments.signing);
    printf("%s: signed\n", arguments.words[0].c_str());
    return 0;
}

int extract(const Arguments& arguments) {
    expect_words(arguments, 1);
    size_t count = extract_installer(arguments.words[0], arguments.directory);
    printf("%s written below %s\n", counted(count, "file").c_str(), arguments.directory.c_str());
    return 0;
}

// The exit status is 1 only when the installers install differently, even if the report shows
// other differences; failures give 2 through failure_status.
int diff(const Arguments& arguments) {
    expect_words(arguments, 2);
    ComparedInstaller before = read_compared_installer(arguments.words[0]);
    ComparedInstaller after = read_compared_installer(arguments.words[1]);
    Comparison comparison = compare_installers(before, after);
    std::string shown = arguments.brief ? comparison_brief(comparison)
                                        : comparison_report(comparison, arguments.words[0], arguments.words[1]);
    fputs(shown.c_str(), stdout);
    return comparison.installs_differently() ? 1 : 0;
}

// damage --list with no words prints each place and its effect; any other use needs an installer
// and a place.
int damage(const Arguments& arguments) {
    if (arguments.list && arguments.words.empty()) {
        for (size_t i = 0; i < damage_place_count; ++i)
            printf("%-16s %s\n", damage_places[i].name, damage_places[i].effect);
        return 0;
    }
    expect_words(arguments, 2);
    damage_installer(arguments.words[0], arguments.words[1]);
    return 0;
}

// Help and version are handled before command-line parsing, so they need no valid arguments.
int run(int argc, char** argv) {
    if (argc < 2) throw UsageError("", "no command");
    std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        // "sea help build" shows build's help; an unknown name, or more than one name, is a usage
        // error.
        if (argc == 3 && is_command(argv[2])) {
            fputs(command_help(argv[2]).c_str(), stdout);
        } else if (argc > 2) {
            throw UsageError("", argc == 3 ? unknown_command(argv[2]) : "help names one command");
        } else {
            fputs(usage_text, stdout);
        }
        return 0;
    }
    if (command == "--version" || command == "version") {
        fputs(version_text().c_str(), stdout);
        return 0;
    }
    if (!is_command(command)) throw UsageError("", unknown_command(command));
    Arguments arguments = parse_arguments(command, std::vector<std::string>(argv + 2, argv + argc));
    if (arguments.help) {
        fputs(command_help(command).c_str(), stdout);
        return 0;
    }
    if (command == "build") return build(arguments);
    if (command == "check") return check(arguments);
    if (command == "init") return init(arguments);
    if (command == "info") return info(arguments);
    if (command == "list") return list(arguments);
    if (command == "verify") return verify(arguments);
    if (command == "sign") return sign(arguments);
    if (command == "extract") return extract(arguments);
    if (command == "diff") return diff(arguments);
    if (command == "damage") return damage(arguments);
    // Any known command not dispatched above runs as a try: one installer and an optional answers
    // script.
    if (arguments.words.empty()) throw UsageError(command, "too few arguments");
    if (arguments.words.size() > 2) throw UsageError(command, "too many arguments");
    TryOptions trial = arguments.trial;
    trial.setup = arguments.words[0];
    if (arguments.words.size() == 2) trial.answers = arguments.words[1];
    // An answers script as the second word and an --answers mode cannot both be given.
    if (!trial.answers.empty() && !trial.answer_mode.empty())
        throw UsageError(command, "--answers answers without a script: give ANSWERS or --answers, not both");
    return try_installer(trial);
}

// The installer's file, for the messages about it.
std::string subject(int argc, char** argv) {
    // main uses this to prefix a failure with the installer's path, e.g. "sea verify setup.exe"
    // gives "setup.exe: ".
    std::string command = argc >= 2 ? argv[1] : "";
    // A manifest's messages name it themselves, and so do diff's, which
    // has two installers.
    bool installer = command != "build" && command != "check" && command != "init" && command != "diff";
    // A second argument that starts with '-' is an option, not a path, so no prefix is given.
    if (argc >= 3 && installer && argv[2][0] != '-') return std::string(argv[2]) + ": ";
    return "";
}

// diff's 1 says that the installers differ, so its failures are 2, as
// diff's own are.
int failure_status(int argc, char** argv) { return argc >= 2 && std::string(argv[1]) == "diff" ? 2 : 1; }

}  // namespace

// The formatted report is thrown, so the caller unwinds to main instead of the process ending in
// the foundation.
void fatal_error_va(const char* format, va_list arguments) { throw FatalReport(format_to_scratch(format, arguments)); }

// The variadic entry point: it hands its arguments to fatal_error_va, which throws.
void fatal_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    fatal_error_va(format, arguments);
}

// Every message may carry a text from an installer or a name from the
// command line: it reaches the terminal with its control characters escaped.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const UsageError& error) {
        fprintf(stderr, "sea: %s\n%s", shown_utf8(error.what()).c_str(), command_usage(error.command).c_str());
        return 2;
    } catch (const std::exception& error) {
        // Flushing stdout first keeps any output already printed ahead of the error on a shared
        // terminal.
        fflush(stdout);
        fprintf(stderr, "sea: %s\n", shown_utf8(subject(argc, argv) + error.what()).c_str());
        // Any other failure exits with 1, or with 2 for diff.
        return failure_status(argc, argv);
    }
}
