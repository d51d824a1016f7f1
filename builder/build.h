// `sea build`: a loaded manifest and the installer stub become an installer
// on disk. The files are read in the manifest's order, wrapped in records,
// and packed; nothing is written until the whole installer is in memory.
#pragma once

#include "builder/manifest.h"

#include <functional>

// The installer program that the archive is appended to, and its date. Its
// last four bytes are its trailer and must be zero: the bare program, not an
// installer (whose copy, Uninstall.EXE, would carry the old product's
// header) and not some other file.
struct StubImage {
    Bytes bytes;
    int64_t modified = 0;  // seconds since 1970
    std::string path;      // --stub's file, for messages; empty for the embedded one
};

// Why bytes are not a bare installer program to build on, or an empty text.
std::string stub_problem(const Bytes& bytes);

// What the installer holds in memory at once. It gathers the stored payload
// whole; while it decodes a compressed one, the decoded payload lies beside
// it (with 64 bytes of slack each); then it stores each record from a copy
// beside the decoded payload. A payload gathered from disks grows as each
// disk is read, and a grown block may be copied: twice the stored payload
// at the last disk. The limit is installer_memory_limit (manifest.h).
struct PayloadShape {
    uint64_t stored = 0;        // the payload as the installer carries it
    uint64_t plain = 0;         // the records, decoded
    uint64_t largest_file = 0;  // the largest record's content
    bool compressed = true;
    bool disks = false;         // gathered from disk files too
};

// The bytes the installer holds at its peak for a payload of that shape.
uint64_t installer_memory_need(const PayloadShape& shape);

// The plain payload of a manifest and its largest file, as the files stand.
PayloadShape manifest_payload(const Manifest& manifest);

// True for an installer program built for 64-bit Windows (the stub of the
// tests on machines without 32-bit code), which has no 2 GiB limit.
bool is_64_bit_program(const Bytes& stub);

// "536,870,912 bytes (512 MiB)", for the messages about memory.
std::string memory_amount(uint64_t bytes);

// Throws BuildError when a payload of that shape needs more than limit: the
// figure, what makes it up, and what to do about it. estimate: the stored
// size is not known yet, and the figure is the least it can be.
void refuse_beyond_memory_limit(const PayloadShape& shape, uint64_t limit, bool estimate);

struct BuildSummary {
    size_t files = 0;
    size_t plain_payload = 0;
    size_t stored_payload = 0;
    size_t executable = 0;
    size_t disks = 0;
    // What the installer will hold at once; 0 for a 64-bit installer program.
    uint64_t memory_need = 0;
};

// Reports the bytes done so far of a phase that takes time with a large
// product: "reading" the files (of the sum of their sizes) and "writing" the
// installer and its disks (of their sizes together).
typedef std::function<void(const char* phase, size_t done, size_t total)> ReadProgress;
// Runs the packing; the `sea` program hands in one that shows the time it
// takes.
typedef std::function<InstallerParts(const std::function<InstallerParts()>&)> PackRunner;

BuildSummary build_installer(const Manifest& manifest, const StubImage& stub, const std::string& output,
                             const PackOptions& pack, const ManifestOptions& dates,
                             const ReadProgress& progress = nullptr, const PackRunner& runner = nullptr);
