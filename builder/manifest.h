// The manifest of `sea build`: a TOML file that names the product, its
// texts and batches, the option bits, and the files of the archive.
//
// Loading a manifest checks all of it before a single byte of an installer
// is written: unknown keys, sources that are missing, names that are empty
// or would leave their base directory, shared files without
// uninstall_support, texts the installer cannot hold, and files or payloads
// beyond the format's signed 32-bit sizes. Every message names the manifest,
// the line and the entry it is about. Texts and names come in as UTF-8 and
// leave in the ANSI code page of the installer (Windows-1252), texts with CR
// LF line ends.
#pragma once

#include "builder/architecture.h"
#include "builder/writer.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A manifest that cannot be built; the message names the entry.
class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One file of the archive, after a directory or pattern has been expanded.
struct ManifestFile {
    std::string source;  // the host path
    std::string name;    // the name in the archive: ANSI, backslashes
    u32 kind = kind_program;
    u32 shortcut_flags = 0;
    std::string label;   // ANSI
    DateTime date;
    uint64_t size = 0;   // the source's size when the manifest was loaded
    std::string entry;   // where it comes from, for messages
};

struct Manifest {
    std::string path;
    ArchiveHeader header;  // every field but the ones the packing fills in
    std::vector<ManifestFile> files;
    std::vector<std::string> text_sources;  // the files the texts were read from
    // The key architecture; without it the stub decides (--stub's own, or
    // the x86 one that sea carries).
    std::optional<Architecture> architecture;
};

// What a 32-bit installer can count on holding in memory at once (build.h
// says what it holds): of its 2 GiB of address space, what is left beside
// its program, the system's libraries and stacks, and the gaps between them.
// Measured under 32-bit Wine (bench/largest-product.sh, docs/manifest.md):
// products that need 512 MiB installed, stored, compressed from bytes that
// do not shrink and compressed from text; one of 768 MiB, stored, failed for
// lack of memory. Nothing between the two was measured.
const uint64_t installer_memory_limit = 512ull << 20;
// Beyond three quarters of it the figure comes with a warning: a machine that
// loads more libraries into every process (hooks, security software) has
// less address space left.
const uint64_t installer_memory_warning = 384ull << 20;

struct ManifestOptions {
    // SOURCE_DATE_EPOCH: no file date taken from the disk is later than this.
    std::optional<int64_t> source_date_epoch;
    // Checks the plain payload against the compressed block's limit.
    size_t payload_limit = max_block_input;
    // What a 32-bit installer may hold in memory at once (build.h).
    uint64_t memory_limit = installer_memory_limit;
};

Manifest load_manifest(const std::string& path, const ManifestOptions& options = ManifestOptions());

// What a manifest allows but most likely does not mean, one text each, for
// build and check to warn of: no file at all, a date before 1980, and a font
// whose first bytes are no font's (TrueType, OpenType or a .fon program).
std::vector<std::string> manifest_warnings(const Manifest& manifest);

// A local date (the build machine's time zone) for a time in seconds since
// 1970, and back.
DateTime local_date(int64_t seconds);
int64_t seconds_of_local_date(const DateTime& date);

// The name checks of the archive: the installer's own rule (not absolute, no
// drive, no ".." part: is_safe_entry_name), then stricter ones of the tool:
// no empty or "." parts, none of the characters Windows refuses.
// Returns the reason a name is refused, or an empty text.
std::string name_problem(const std::string& name);
