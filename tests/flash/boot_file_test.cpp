// The loader file (RKBOOT) parser and the boot ROM's framing: byte tables written field by
// field, the files the test packages carry, and the transfers that carry an entry.
#include "flash/boot_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "device/boot_rom_protocol.h"
#include "flash/crc32.h"
#include "flash/firmware_image.h"
#include "flash/image_file.h"
#include "foundation/byte_order.h"
#include "support/temp_folder.h"
#include "tools/firmware/firmware_builder.h"

namespace slabkit {
namespace {

// Stores a 16-bit value low byte first; it serves the header's 16-bit fields and each UTF-16LE
// name unit, which is the ASCII byte widened with a zero high byte.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// One 57-byte entry: size, type, UTF-16LE name, data offset, data size, delay.
void PutEntry(std::vector<uint8_t>& b, size_t at, uint32_t type, const char* name, uint32_t offset,
              uint32_t size, uint32_t delay) {
    // 0x39 is the entry's own size, 57. Type sits at +1, the name from +5 up to +0x2D (40 bytes,
    // 20 units), then offset, size and delay end exactly at 0x39.
    b[at] = 0x39;
    WriteLe32(&b[at + 1], type);
    // No terminator is written: the buffer starts zeroed, so unused name units stay zero. A name
    // longer than 20 characters would run into the offset field.
    for (size_t i = 0; name[i] != 0; ++i) Put16(b, at + 5 + 2 * i, uint8_t(name[i]));
    WriteLe32(&b[at + 0x2D], offset);
    WriteLe32(&b[at + 0x31], size);
    WriteLe32(&b[at + 0x35], delay);
}

// A loader file as a vendor's merger writes one: a header, three entries (one per
// table) at 0x66, 0x9F and 0xD8, their data (5, 3 and 4 bytes) from 0x111, the RKCRC.
std::vector<uint8_t> SmallBootFile() {
    // 0x111 = 0xD8 + 0x39, so the buffer ends right after the third entry and the 12 data bytes
    // follow. With the 4-byte RKCRC the file is 0x121 bytes.
    std::vector<uint8_t> b(0x111, 0);
    std::memcpy(b.data(), "BOOT", 4);
    Put16(b, 0x04, 0x66);             // header size
    WriteLe32(&b[0x06], 0x0208);      // version 2.08
    WriteLe32(&b[0x0A], 0x01030000);  // merger version
    Put16(b, 0x0E, 2011);             // released 2011-06-15 12:34:56
    b[0x10] = 6;
    b[0x11] = 15;
    b[0x12] = 12;
    b[0x13] = 34;
    b[0x14] = 56;
    WriteLe32(&b[0x15], 0x50);  // chip: RK29xx
    // Each table descriptor is 6 bytes (count byte, 32-bit offset, entry-size byte), so the three
    // sit at 0x19, 0x1F and 0x25, followed by the two flag bytes.
    b[0x19] = 1;                // 471: one entry at 0x66, 57 bytes each
    WriteLe32(&b[0x1A], 0x66);
    b[0x1E] = 0x39;
    b[0x1F] = 1;  // 472: one entry at 0x9F
    WriteLe32(&b[0x20], 0x9F);
    b[0x24] = 0x39;
    b[0x25] = 1;  // loader: one entry at 0xD8
    WriteLe32(&b[0x26], 0xD8);
    b[0x2A] = 0x39;
    b[0x2B] = 0;  // not signed
    b[0x2C] = 1;  // the device takes the loader entries unscrambled
    // Data lies back to back: ddr holds bytes 1..5 at 0x111, usbplug 6..8 at 0x116, FlashBoot
    // 9..12 at 0x119. Data therefore ends at 0x11D, where the CRC starts.
    PutEntry(b, 0x66, 1, "ddr", 0x111, 5, 1);
    PutEntry(b, 0x9F, 2, "usbplug", 0x116, 3, 3000);
    PutEntry(b, 0xD8, 4, "FlashBoot", 0x119, 4, 0);
    const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    b.insert(b.end(), data, data + sizeof data);
    // The CRC covers every byte before it and is appended last, so the file ends with it.
    AppendLe32(b, Crc32(b.data(), b.size()));
    return b;
}

// Makes the RKCRC match again after a change.
void Reseal(std::vector<uint8_t>& b) { WriteLe32(&b[b.size() - 4], Crc32(b.data(), b.size() - 4)); }

TEST(BootFile, ParsesHeaderAndEntryTablesAsMergersWriteThem) {
    const FBootFile file = ParseBootFile(SmallBootFile());
    ASSERT_TRUE(file.Ok()) << file.detail;
    const FBootHeader& h = file.header;
    EXPECT_EQ(h.magic, kBootMagic);
    EXPECT_EQ(h.headerSize, 0x66);
    EXPECT_EQ(h.version, 0x0208u);
    EXPECT_EQ(h.year, 2011);
    EXPECT_EQ(h.month, 6);
    EXPECT_EQ(h.second, 56);
    EXPECT_EQ(h.chip, 0x50u);
    // The chip field 0x50 is what maps to the RK29 family.
    EXPECT_EQ(file.Chip(), RkChipFamily::RK29);
    // Flag byte 0x2C was set to 1, which reads as plain loader entries; the built packages below
    // set it to 0 and read as scrambled.
    EXPECT_TRUE(h.LoaderEntriesPlain());
    EXPECT_FALSE(h.Signed());
    ASSERT_EQ(file.ddr.size(), 1u);
    ASSERT_EQ(file.usb.size(), 1u);
    ASSERT_EQ(file.loader.size(), 1u);
    EXPECT_EQ(file.ddr[0].name, "ddr");
    EXPECT_EQ(file.ddr[0].kind, FBootEntryKind::Ddr);
    EXPECT_EQ(file.ddr[0].offset, 0x111u);
    EXPECT_EQ(file.ddr[0].size, 5u);
    EXPECT_EQ(file.ddr[0].delayMs, 1u);
    EXPECT_EQ(file.usb[0].name, "usbplug");
    EXPECT_EQ(file.usb[0].type, 2u);
    EXPECT_EQ(file.usb[0].delayMs, 3000u);
    EXPECT_EQ(file.loader[0].name, "FlashBoot");
    // Data points into the file at the entry's offset. The first usbplug byte is 6 because ddr
    // took 1..5.
    EXPECT_EQ(file.Data(file.usb[0])[0], 6);
    EXPECT_EQ(file.storedCrc, file.computedCrc);
}

TEST(BootFile, RefusesDamagedFilesNamingWhy) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        FBootError error;
    };
    // Every damage except the two checksum cases calls Reseal. The CRC then still matches, and the
    // damage under test is the only fault left in the file.
    const Case cases[] = {
        {"cut to its header", [](auto& b) { b.resize(100); }, FBootError::TooShort},
        {"another magic",
         [](auto& b) {
             b[0] = 'X';
             Reseal(b);
         },
         FBootError::NotABootFile},
        {"a data byte changed", [](auto& b) { b[0x113] ^= 1; }, FBootError::ChecksumMismatch},
        {"the checksum changed", [](auto& b) { b[b.size() - 1] ^= 0x80; },
         FBootError::ChecksumMismatch},
        {"entries of 56 bytes",
         [](auto& b) {
             // The 472 table's entry-size byte becomes 56 instead of 57.
             b[0x24] = 56;
             Reseal(b);
         },
         FBootError::BadTable},
        {"a table past the end",
         [](auto& b) {
             // The loader table is moved to 0x200, past the 0x121-byte file.
             WriteLe32(&b[0x26], 0x200);
             Reseal(b);
         },
         FBootError::BadTable},
        {"a table inside the header",
         [](auto& b) {
             // The 471 table is moved to 0x10, inside the 0x66-byte header.
             WriteLe32(&b[0x1A], 0x10);
             Reseal(b);
         },
         FBootError::BadTable},
        {"data into the checksum",
         [](auto& b) {
             // usbplug's size field becomes 8, so its data runs from 0x116 to 0x11E and overlaps
             // the CRC at 0x11D.
             WriteLe32(&b[0x9F + 0x31], 8);
             Reseal(b);
         },
         FBootError::DataOutside},
        {"data offset wrapping 32 bits",
         [](auto& b) {
             // ddr's offset becomes 0xFFFFFFFF; with size 5 the end is 4 in 32-bit arithmetic. A
             // sum that wraps would look in range, yet the case expects DataOutside.
             WriteLe32(&b[0x66 + 0x2D], 0xFFFFFFFF);
             Reseal(b);
         },
         FBootError::DataOutside},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so faults never stack.
        std::vector<uint8_t> bytes = SmallBootFile();
        c.damage(bytes);
        const FBootFile file = ParseBootFile(bytes);
        EXPECT_EQ(file.error, c.error) << c.what << ": " << file.detail;
        EXPECT_FALSE(file.detail.empty()) << c.what;
    }
    // "LDR " is the other magic of the same layout.
    std::vector<uint8_t> ldr = SmallBootFile();
    // Only the magic changes; Reseal keeps the CRC valid, so the rest must parse as before.
    std::memcpy(ldr.data(), "LDR ", 4);
    Reseal(ldr);
    EXPECT_TRUE(ParseBootFile(ldr).Ok());
}

TEST(BootFile, TheBuiltPackagesCarryARealLoaderFileWithScrambledEntries) {
    testing::TempFolder folder;
    firmware::FImageLayout layout = firmware::StandardLayout(30000, 3);
    // A flag of 0 makes the loader entries scrambled, which the test expects at 659.
    layout.boot->rc4Flag = 0;
    const std::string path = folder.Path() + "update.img";
    ASSERT_TRUE(firmware::WriteImageFile(path, layout));
    const TImageFile image(path);
    std::vector<uint8_t> head(kImageHeaderSize);
    ASSERT_TRUE(image.ReadExactly(0, head.data(), head.size()));
    const FImageHeader header = ParseImageHeader(head.data());
    // In the built image the loader file begins right after the 0x66-byte header.
    EXPECT_EQ(header.loaderOffset, 0x66u);

    const FBootFile file = ReadImageBootFile(image, header);
    ASSERT_TRUE(file.Ok()) << file.detail;
    EXPECT_EQ(file.bytes.size(), header.loaderLength);
    EXPECT_EQ(file.Chip(), RkChipFamily::RK29);
    EXPECT_FALSE(file.header.LoaderEntriesPlain());
    ASSERT_EQ(file.ddr.size(), layout.boot->ddr.size());
    ASSERT_EQ(file.usb.size(), layout.boot->usb.size());
    ASSERT_EQ(file.loader.size(), layout.boot->loader.size());
    EXPECT_EQ(file.usb[0].name, layout.boot->usb[0].name);
    EXPECT_EQ(file.usb[0].delayMs, layout.boot->usb[0].delayMs);
    // The boot ROM's entries are scrambled whole, the loader entries 512 bytes at a time.
    std::vector<uint8_t> usb(file.Data(file.usb[0]), file.Data(file.usb[0]) + file.usb[0].size);
    // BootRomScramble undoes itself (see the scrambling test), so scrambling the stored entry once
    // more yields the plain bytes.
    BootRomScramble(usb.data(), usb.size());
    EXPECT_EQ(usb, firmware::BootEntryPlain(3, layout.boot->usb[0]));
    std::vector<uint8_t> flashBoot(file.Data(file.loader[1]),
                                   file.Data(file.loader[1]) + file.loader[1].size);
    // The loader entry is undone one 512-byte block at a time, with a separate call per block.
    for (size_t at = 0; at < flashBoot.size(); at += 512) BootRomScramble(&flashBoot[at], 512);
    EXPECT_EQ(flashBoot, firmware::BootEntryPlain(3, layout.boot->loader[1]));
}

TEST(BootFile, AnImageWithoutALoaderFileOrOneOutsideItIsTold) {
    testing::TempFolder folder;
    firmware::FImageLayout layout = firmware::StandardLayout(30000);
    layout.boot.reset();
    ASSERT_TRUE(firmware::WriteImageFile(folder.Path() + "none.img", layout));
    const TImageFile image(folder.Path() + "none.img");
    std::vector<uint8_t> head(kImageHeaderSize);
    ASSERT_TRUE(image.ReadExactly(0, head.data(), head.size()));
    FImageHeader header = ParseImageHeader(head.data());
    EXPECT_EQ(ReadImageBootFile(image, header).error, FBootError::Missing);
    // An offset of 1 with a length of the whole file ends one byte past the image, which must be
    // reported as OutsideImage.
    header.loaderLength = uint32_t(image.Size());
    header.loaderOffset = 1;
    EXPECT_EQ(ReadImageBootFile(image, header).error, FBootError::OutsideImage);
}

TEST(BootRomProtocol, Crc16IsTheCcittFalseOne) {
    const char* digits = "123456789";
    // 0x29B1 is the published check value of CRC-16/CCITT-FALSE for the nine ASCII digits.
    EXPECT_EQ(BootRomCrc16(reinterpret_cast<const uint8_t*>(digits), 9), 0x29B1);
    const uint8_t counting[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(BootRomCrc16(counting, sizeof counting), 0xC241);
    // The third argument continues from an earlier CRC. Computing over 4 bytes and then the
    // remaining 6 must equal the single pass over all 10.
    EXPECT_EQ(BootRomCrc16(counting + 4, 6, BootRomCrc16(counting, 4)), 0xC241);
}

TEST(BootRomProtocol, ScramblingIsRc4WithTheWellKnownKey) {
    std::vector<uint8_t> bytes(16, 0);
    // Scrambling zeros leaves the raw keystream, so the bytes can be compared with the table
    // directly.
    BootRomScramble(bytes.data(), bytes.size());
    const std::vector<uint8_t> keystream = {0x6E, 0x26, 0x2C, 0xF3, 0xBE, 0x9F, 0x9D, 0x51,
                                            0xEA, 0x30, 0x34, 0xCE, 0x20, 0x51, 0x1F, 0x98};
    EXPECT_EQ(bytes, keystream);
    // Scrambling XORs with a keystream that starts afresh on each call, so a second pass restores
    // the zeros.
    BootRomScramble(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::vector<uint8_t>(16, 0));
}

// Every size class: the transfers that carry it and what the boot ROM reads back.
TEST(BootRomProtocol, AnEntryGoesIn4096ByteTransfersEndedByAShortOne) {
    struct Case {
        size_t size;
        std::vector<size_t> transfers;
    };
    // Data plus its 2 CRC bytes are cut into 4096-byte transfers. If that total is an exact
    // multiple of 4096 (4094+2, 8190+2), a one-byte zero transfer ends it. A size of 4095 mod 4096
    // gets one zero pad byte, so the CRC goes alone.
    const Case cases[] = {
        {0, {2}},                 // the CRC alone
        {5, {7}},                 // data and CRC in one
        {4093, {4095}},           //
        {4094, {4096, 1}},        // data and CRC fill a transfer: one zero byte ends it
        {4095, {4096, 2}},        // a zero byte pads the data; the CRC goes alone
        {4096, {4096, 2}},        //
        {6144, {4096, 2050}},     // the test packages' 471 entry
        {8190, {4096, 4096, 1}},  //
        {40960, {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 2}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(c.size);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + 1);
        const std::vector<std::vector<uint8_t>> transfers =
            BootRomTransfers(data.data(), data.size());
        std::vector<size_t> sizes;
        for (const auto& t : transfers) sizes.push_back(t.size());
        EXPECT_EQ(sizes, c.transfers) << c.size;

        const FBootRomEntry read = ReadBootRomEntry(transfers);
        EXPECT_TRUE(read.CrcMatches()) << c.size;
        std::vector<uint8_t> sent = data;
        // This mirrors the padding rule: the pad byte is read back as data and is covered by the
        // CRC.
        if (c.size % 4096 == 4095) sent.push_back(0);
        EXPECT_EQ(read.data, sent) << c.size;
        const uint16_t crc = BootRomCrc16(sent.data(), sent.size());
        // Concatenating the transfers lets the CRC be found right after the sent data, whichever
        // transfer holds it.
        const std::vector<uint8_t> all = [&] {
            std::vector<uint8_t> bytes;
            for (const auto& t : transfers) bytes.insert(bytes.end(), t.begin(), t.end());
            return bytes;
        }();
        // The CRC follows the data, high byte first.
        EXPECT_EQ(all[sent.size()], crc >> 8) << c.size;
        EXPECT_EQ(all[sent.size() + 1], crc & 0xFF) << c.size;
    }
}

TEST(BootRomProtocol, TheBootRomTellsAChangedByteOrAMissingCrc) {
    std::vector<uint8_t> data(6000, 0x5A);
    std::vector<std::vector<uint8_t>> transfers = BootRomTransfers(data.data(), data.size());
    // One bit flips in the first transfer. The entry still ends properly, so it is complete, but
    // the CRC no longer matches.
    transfers[0][100] ^= 0x01;
    const FBootRomEntry changed = ReadBootRomEntry(transfers);
    EXPECT_TRUE(changed.complete);
    EXPECT_FALSE(changed.CrcMatches());
    // A lone one-byte transfer cannot hold the two-byte CRC, so the entry is reported incomplete.
    EXPECT_FALSE(ReadBootRomEntry({{0x12}}).complete);
}

}  // namespace
}  // namespace slabkit
