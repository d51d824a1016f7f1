// Building an installer from a manifest. The stub's date goes into the header
// as it stands, clamped like the files' dates by SOURCE_DATE_EPOCH, so that a
// build from the same inputs gives the same bytes.
#include "builder/build.h"

#include <stdio.h>

#include <algorithm>
#include <filesystem>

namespace {

// Reads the file's bytes straight behind the payload, so the content is
// never held twice. The size found on opening is only where reading starts:
// a file that changes meanwhile is read to its end all the same.
void read_source_into(Bytes& payload, const ManifestFile& file, const std::function<void(size_t)>& read_more) {
    FILE* in = fopen(file.source.c_str(), "rb");
    if (!in) throw BuildError(file.entry + ": cannot read " + file.source);
    size_t start = payload.size();
    long expected = fseek(in, 0, SEEK_END) == 0 ? ftell(in) : -1;
    if (expected > i32_max) {
        fclose(in);
        throw BuildError(file.entry + ": " + file.source + " grew beyond what an installer can hold");
    }
    bool read = expected < 0 || fseek(in, 0, SEEK_SET) == 0;
    size_t n = read && expected > 0 ? static_cast<size_t>(expected) : 0;
    payload.resize(start + n);
    // In pieces, so that a large file's reading can be shown as it goes.
    const size_t piece = size_t(8) << 20;
    size_t got = 0;
    while (got < n) {
        size_t part = fread(payload.data() + start + got, 1, std::min(piece, n - got), in);
        got += part;
        if (read_more) read_more(part);
        if (part == 0) break;
    }
    payload.resize(start + got);
    // A file that grew, or one that cannot seek, goes on in pieces; the
    // piece is read aside so that the end of the file costs no growth.
    if (read && got == n) {
        u8 more[65536];
        while ((got = fread(more, 1, sizeof more, in)) > 0) {
            payload.insert(payload.end(), more, more + got);
            if (read_more) read_more(got);
            if (payload.size() - start > static_cast<size_t>(i32_max)) break;
        }
    }
    read = read && !ferror(in);
    fclose(in);
    if (!read) throw BuildError(file.entry + ": cannot read " + file.source);
}

// The payload's length as the files stand now, for one allocation up front.
size_t expected_payload(const Manifest& manifest, size_t limit) {
    size_t total = 0;
    for (const ManifestFile& file : manifest.files) {
        std::error_code error;
        uintmax_t size = std::filesystem::file_size(file.source, error);
        total += record_fixed_size + file.name.size() + file.label.size() + (error ? 0 : size);
        if (total > limit) return limit;
    }
    return total;
}

// The slack that the installer's buffers and its decoder allocate behind
// each block.
const uint64_t block_slack = 64;

}  // namespace

namespace {

// The installer's three peaks, each with what makes it up.
struct MemoryPeak {
    uint64_t bytes;
    const char* what;
};

MemoryPeak highest_peak(const PayloadShape& shape) {
    uint64_t stored = shape.stored + block_slack;
    uint64_t plain = shape.plain + block_slack;
    uint64_t record = shape.largest_file + block_slack;
    MemoryPeak peak = {plain + record, "the decoded payload and a copy of its largest file"};
    if (shape.compressed && stored + plain > peak.bytes)
        peak = {stored + plain, "the compressed payload and the decoded one, side by side"};
    if (shape.disks && 2 * stored > peak.bytes) peak = {2 * stored, "the payload twice, as it grows from the disks"};
    return peak;
}

}  // namespace

uint64_t installer_memory_need(const PayloadShape& shape) { return highest_peak(shape).bytes; }

PayloadShape manifest_payload(const Manifest& manifest) {
    PayloadShape shape;
    shape.compressed = (manifest.header.flags & header_flag::compressed_payload) != 0;
    for (const ManifestFile& file : manifest.files) {
        shape.plain += record_fixed_size + file.name.size() + file.label.size() + file.size;
        shape.largest_file = std::max(shape.largest_file, file.size);
    }
    if (!shape.compressed) shape.stored = shape.plain;
    return shape;
}

bool is_64_bit_program(const Bytes& stub) {
    size_t pe = stub.size() >= 0x40 ? load_le32(&stub[0x3C]) : 0;
    return pe >= 0x40 && pe + 26 <= stub.size() && load_le16(&stub[pe + 24]) == 0x20B;
}

std::string memory_amount(uint64_t bytes) {
    std::string digits = std::to_string(bytes);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    // In the unit a reader compares with the limit: MiB below a GiB.
    char binary[32];
    if (bytes < (1ull << 30))
        snprintf(binary, sizeof binary, "%.0f MiB", static_cast<double>(bytes) / (1ull << 20));
    else
        snprintf(binary, sizeof binary, "%.2f GiB", static_cast<double>(bytes) / (1ull << 30));
    return digits + " bytes (" + binary + ")";
}

void refuse_beyond_memory_limit(const PayloadShape& shape, uint64_t limit, bool estimate) {
    MemoryPeak peak = highest_peak(shape);
    if (peak.bytes <= limit) return;
    throw BuildError(std::string("the installer would hold ") + (estimate ? "at least " : "") +
                     memory_amount(peak.bytes) + " in memory at once (" + peak.what + "), more than the " +
                     memory_amount(limit) +
                     " that a 32-bit installer can count on; split the product, or ship it as several installers "
                     "(docs/manifest.md, \"The largest product\")");
}

// Why the stub is not a bare installer program, or an empty text. A non-zero
// trailer that leads to the archive magic is an installer built earlier.
std::string stub_problem(const Bytes& bytes) {
    size_t size = bytes.size();
    if (size < static_cast<size_t>(trailer_size)) return "is too short to be the installer program";
    // A Windows program: the DOS header's "MZ", and at the offset it gives,
    // "PE" with the optional header of a 32-bit (or, for tests on machines
    // without 32-bit code, 64-bit) program.
    size_t pe = size >= 0x40 ? load_le32(&bytes[0x3C]) : 0;
    bool program = size >= 0x40 && bytes[0] == 'M' && bytes[1] == 'Z' && pe >= 0x40 && pe <= size - 26 &&
                   load_le32(&bytes[pe]) == 0x00004550u &&
                   (load_le16(&bytes[pe + 24]) == 0x10B || load_le16(&bytes[pe + 24]) == 0x20B);
    if (!program) return "is not a Windows program, so it is not the installer program (sea-stub.exe)";
    u32 trailer = load_le32(&bytes[size - trailer_size]);
    if (trailer == 0) return "";
    bool archive = trailer + static_cast<size_t>(archive_start_size) <= size - trailer_size &&
                   load_le32(&bytes[trailer]) == archive_magic;
    if (archive)
        return "already carries an archive; build on the bare installer program (sea-stub.exe), "
               "not on an installer";
    return "does not end in four zero bytes, so it is not the bare installer program (sea-stub.exe)";
}

BuildSummary build_installer(const Manifest& manifest, const StubImage& stub, const std::string& output,
                             const PackOptions& pack, const ManifestOptions& dates, const ReadProgress& progress,
                             const PackRunner& runner) {
    if (stub.bytes.empty()) throw BuildError("no installer program to build on; give one with --stub FILE");
    std::string problem = stub_problem(stub.bytes);
    if (!problem.empty())
        throw BuildError((stub.path.empty() ? std::string("the embedded installer program") : "the stub " + stub.path) +
                         " " + problem);
    // What the files' sizes already tell, refused before they are read.
    const bool limited = !is_64_bit_program(stub.bytes);
    PayloadShape shape = manifest_payload(manifest);
    shape.disks = pack.disk_size > 0 && shape.plain + stub.bytes.size() > static_cast<uint64_t>(pack.disk_size);
    if (limited) refuse_beyond_memory_limit(shape, dates.memory_limit, shape.compressed);
    Bytes payload;
    payload.reserve(expected_payload(manifest, dates.payload_limit));
    size_t sources = 0, read = 0;
    for (const ManifestFile& file : manifest.files) sources += file.size;
    std::function<void(size_t)> read_more = nullptr;
    if (progress) read_more = [&](size_t bytes) { progress("reading", read += bytes, sources); };
    for (size_t i = 0; i < manifest.files.size(); ++i) {
        const ManifestFile& file = manifest.files[i];
        size_t content_at = open_record(payload, file.name, file.kind, file.shortcut_flags);
        read_source_into(payload, file, read_more);
        if (payload.size() - content_at > static_cast<size_t>(i32_max))
            throw BuildError(file.entry + ": " + file.source + " grew beyond what an installer can hold");
        close_record(payload, content_at, file.name, file.date, file.label);
        if (payload.size() > dates.payload_limit)
            throw BuildError(file.entry + ": " + file.source + " makes the payload larger than an installer can hold");
    }
    ArchiveHeader header = manifest.header;
    header.file_count = static_cast<i32>(manifest.files.size());
    int64_t stub_time = stub.modified;
    if (dates.source_date_epoch && stub_time > *dates.source_date_epoch) stub_time = *dates.source_date_epoch;
    header.stub_date = local_date(stub_time);

    size_t plain_payload = payload.size();
    auto pack_all = [&] { return pack_installer(stub.bytes, header, std::move(payload), pack); };
    InstallerParts parts = runner ? runner(pack_all) : pack_all();
    shape.plain = plain_payload;
    shape.stored = static_cast<uint64_t>(header.payload_size);
    shape.disks = !parts.disks.empty();
    if (limited) refuse_beyond_memory_limit(shape, dates.memory_limit, false);
    std::function<void(size_t, size_t)> written = nullptr;
    if (progress) written = [&](size_t done, size_t total) { progress("writing", done, total); };
    write_installer(parts, output, written);

    BuildSummary summary;
    summary.files = manifest.files.size();
    summary.plain_payload = plain_payload;
    summary.stored_payload = static_cast<size_t>(header.payload_size);
    summary.executable = parts.executable.size();
    summary.disks = parts.disks.size();
    summary.memory_need = limited ? installer_memory_need(shape) : 0;
    return summary;
}
