// Installers after signing, without the signing tool: a certificate table
// appended as a signing tool appends it (behind the trailer, named by the
// security entry, with the CheckSum rewritten) leaves the archive readable
// with every check passing, for 32-bit and 64-bit programs and over disks;
// an installer built before the stub checksum ignored those fields still
// passes its check; and `sea damage` spoils the trailer in front of the
// table; and the content that a signature's digest covers is cut from its
// PKCS#7 data without reading outside it. The signing tool itself is tried in
// sea-sign.sh.
#include "builder_fixtures.h"

#include "builder/damage.h"
#include "builder/signing.h"

#include <algorithm>

namespace {

// A program with a whole optional header, so that it has a CheckSum field and
// a security entry, ending in four zero bytes like the installer program.
StubImage signable_stub(bool pe32_plus) {
    StubImage stub;
    stub.bytes.assign(0x300, 0);
    Bytes& b = stub.bytes;
    b[0] = 'M';
    b[1] = 'Z';
    store_le32(&b[0x3C], 0x80);
    store_le32(&b[0x80], 0x00004550u);
    const size_t optional = 0x80 + 24;
    const size_t directories = optional + (pe32_plus ? 112 : 96);
    b[0x80 + 20] = static_cast<u8>(directories + 16 * 8 - optional);
    b[optional] = 0x0B;
    b[optional + 1] = pe32_plus ? 0x02 : 0x01;
    store_le32(&b[optional + 64], 0x0001C0DE);
    store_le32(&b[directories - 4], 16);
    for (size_t i = 0x200; i < 0x2FB; ++i) b[i] = static_cast<u8>(i * 13);
    stub.modified = 1000000000;
    return stub;
}

// What a signing tool does to a file whose length is a multiple of 8.
void sign_like_a_tool(Bytes& file, size_t table_size) {
    ImageFields fields = image_fields_of(file.data(), static_cast<i32>(file.size()));
    ASSERT_GE(fields.security_offset, 0);
    u32 table_offset = static_cast<u32>(file.size());
    store_le32(&file[static_cast<size_t>(fields.checksum_offset)], 0x0008ED0C);
    store_le32(&file[static_cast<size_t>(fields.security_offset)], table_offset);
    store_le32(&file[static_cast<size_t>(fields.security_offset) + 4], static_cast<u32>(table_size));
    for (size_t i = 0; i < table_size; ++i) file.push_back(static_cast<u8>(0x30 + i % 64));
}

// A DER element; claimed, when given, is the length written in place of the
// value's own.
std::string der(u8 tag, const std::string& value, long claimed = -1) {
    size_t length = claimed < 0 ? value.size() : static_cast<size_t>(claimed);
    std::string out(1, static_cast<char>(tag));
    if (length < 0x80) {
        out += static_cast<char>(length);
    } else {
        out += static_cast<char>(0x82);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xFF);
    }
    return out + value;
}

// PKCS#7 SignedData shaped as Authenticode's, around the signed content's
// value; the certificates and signer's record are stand-ins.
std::string signed_data(const std::string& content_value, u8 content_tag = 0x30, long content_claimed = -1) {
    std::string content_info = der(0x30, der(0x06, "\x2B\x06\x01\x04\x01\x82\x37\x02\x01\x04") +
                                             der(0xA0, der(content_tag, content_value, content_claimed)));
    std::string signed_fields = der(0x02, "\x01") + der(0x31, der(0x30, der(0x06, "\x60\x86\x48"))) + content_info +
                                der(0xA0, der(0x30, std::string(300, 'c'))) + der(0x31, der(0x30, "signer"));
    return der(0x30, der(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02") + der(0xA0, der(0x30, signed_fields)));
}

class Signing : public ScratchDirectory {
protected:
    std::string manifest() {
        // Bytes that do not compress, so that a small disk size splits them.
        std::string program = "MZ";
        for (u32 i = 0, x = 1; i < 6000; ++i) program += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
        write("files/tool.exe", program);
        write("files/readme.txt", "Read this first.\r\n");
        return write("m.toml",
                     "product_name = \"Demo\"\nflags = [\"uninstall_support\", \"compressed_payload\"]\n"
                     "[[file]]\nsource = \"files/tool.exe\"\n[[file]]\nsource = \"files/readme.txt\"\n");
    }
};

}  // namespace

TEST_F(Signing, ACertificateTableBehindTheTrailerLeavesTheArchiveWhole) {
    struct Case {
        const char* what;
        bool pe32_plus;
        int64_t disk_size;
    };
    const Case cases[] = {
        {"32-bit program", false, 0},
        {"64-bit program", true, 0},
        {"64-bit program over disks", true, 2000},
    };
    std::string manifest_path = manifest();
    for (const Case& c : cases) {
        PackOptions pack;
        pack.disk_size = c.disk_size;
        std::string output = path(std::string(c.what) + "/setup.exe");
        build_installer(load_manifest(manifest_path), signable_stub(c.pe32_plus), output, pack, ManifestOptions());
        Bytes file = bytes_of(output);
        // Else the tool would pad in front of the table, away from the trailer.
        ASSERT_EQ(file.size() % 8, 0u) << c.what;
        const size_t unsigned_size = file.size();
        sign_like_a_tool(file, 0x5F8);
        std::ofstream(output, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                      static_cast<std::streamsize>(file.size()));

        Installer installer = open_installer(output);
        EXPECT_EQ(installer.archive_end, static_cast<i32>(unsigned_size)) << c.what;
        EXPECT_EQ(check_stub(installer), 0) << c.what;
        GatheredPayload gathered = gather_stored_payload(installer);
        EXPECT_EQ(gathered.stored.size(), static_cast<size_t>(installer.header.payload_size)) << c.what;
        EXPECT_EQ(gathered.part_sizes.size() > 1, c.disk_size > 0) << c.what;
        std::vector<Record> records = read_records(installer, gathered.stored);
        ASSERT_EQ(records.size(), 2u) << c.what;
        EXPECT_EQ(text_of(records[1].content), "Read this first.\r\n") << c.what;

        // The uninstaller copy is the image without the entry of a table it
        // does not carry, and still a bare program.
        Bytes image(file.begin(), file.begin() + installer.archive_offset);
        clear_absent_certificate(image.data(), static_cast<i32>(image.size()));
        ImageFields fields = image_fields_of(image.data(), static_cast<i32>(image.size()));
        EXPECT_EQ(load_le32(&image[static_cast<size_t>(fields.security_offset)]), 0u) << c.what;
        EXPECT_EQ(image_checksum(image.data(), static_cast<i32>(image.size())), installer.header.stub_checksum);
        EXPECT_EQ(stub_problem(image), "") << c.what;
    }
}

TEST_F(Signing, AByteChangedInTheImageStillFailsTheStubCheck) {
    std::string output = path("out/setup.exe");
    build_installer(load_manifest(manifest()), signable_stub(false), output, PackOptions(), ManifestOptions());
    Bytes file = bytes_of(output);
    sign_like_a_tool(file, 0x100);
    file[0x250] ^= 1;
    std::ofstream(output, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                  static_cast<std::streamsize>(file.size()));
    EXPECT_EQ(verdict(output), corrupt::image_checksum);
}

// `sea damage` finds the trailer where the readers do, in front of the
// certificate table, and leaves the table as it was.
TEST_F(Signing, TheTrailerIsDamagedWhereTheReadersFindIt) {
    struct Case {
        const char* place;
        i32 code;
    };
    const Case cases[] = {
        {"trailer-negative", corrupt::trailer},
        {"trailer-beyond", corrupt::magic},
        // A header sealed again is longer or shorter: the table moves with
        // the archive's end.
        {"field-stub-checksum", corrupt::image_checksum},
    };
    for (const Case& c : cases) {
        std::string output = path(std::string(c.place) + "/setup.exe");
        build_installer(load_manifest(manifest()), signable_stub(false), output, PackOptions(), ManifestOptions());
        Bytes file = bytes_of(output);
        sign_like_a_tool(file, 0x100);
        std::ofstream(output, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                      static_cast<std::streamsize>(file.size()));
        damage_installer(output, c.place);
        EXPECT_EQ(verdict(output), c.code) << c.place;
        Bytes damaged = bytes_of(output);
        ASSERT_GE(damaged.size(), 0x100u) << c.place;
        EXPECT_TRUE(std::equal(file.end() - 0x100, file.end(), damaged.end() - 0x100))
            << c.place << ": the certificate table changed";
        if (c.code == corrupt::image_checksum)
            EXPECT_EQ(open_installer(output).archive_end, static_cast<i32>(damaged.size() - 0x100)) << c.place;
    }
}

TEST_F(Signing, AnInstallerBuiltBeforeTheSignedFieldsWereIgnoredStillPasses) {
    // Built by the earlier sea on a stub whose CheckSum field is 0x0001C0DE:
    // its stub checksum summed that field.
    ASSERT_FALSE(bytes_of(SEA_TEST_FIXTURES "/old-checksum-rule.exe").empty());
    Installer installer = open_installer(SEA_TEST_FIXTURES "/old-checksum-rule.exe");
    const u8* image = installer.executable.data();
    EXPECT_NE(image_checksum(image, installer.archive_offset), installer.header.stub_checksum);
    EXPECT_EQ(check_stub(installer), 0);
    EXPECT_EQ(read_records(installer, gather_stored_payload(installer).stored).size(), 1u);
    // Either rule still catches a changed byte of the image.
    installer.executable[0x190] ^= 1;
    EXPECT_EQ(check_stub(installer), corrupt::image_checksum);
}

// The signature's digest covers the signed content's value without its tag
// and length; what is not shaped as SignedData gives nothing, and no length
// inside it reaches beyond its parent or the data.
TEST(AuthenticodeContent, IsCutFromTheSignedDataAndNothingElse) {
    std::string value;
    for (int i = 0; i < 200; ++i) value += static_cast<char>(i * 7);
    std::string whole = signed_data(value);
    EXPECT_EQ(authenticode_content(whole), value);
    EXPECT_EQ(authenticode_content(whole + std::string(5, '\0')), value) << "the table's padding behind it";
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_EQ(authenticode_content(whole.substr(0, cut)), "") << "cut at " << cut;

    std::string indefinite = whole;
    indefinite[1] = static_cast<char>(0x80);
    std::string five_byte_length = "\x30\x85\x00\x00\x00\x00\x05" + whole.substr(4);
    struct Case {
        const char* what;
        std::string data;
    };
    const Case cases[] = {
        {"no data", ""},
        {"content that is an octet string", signed_data(value, 0x04)},
        {"content longer than its [0]", signed_data(value, 0x30, 201)},
        {"content claiming 64 KB", signed_data(value, 0x30, 0xFFFF)},
        {"an indefinite length", indefinite},
        {"a five-byte length", five_byte_length},
        {"SignedData without its contentInfo",
         der(0x30, der(0x06, "\x2A") + der(0xA0, der(0x30, der(0x02, "\x01") + der(0x31, ""))))},
        {"a tag of more than one byte", "\x3F\x01\x02" + whole},
    };
    for (const Case& c : cases) EXPECT_EQ(authenticode_content(c.data), "") << c.what;
}
