#include "device/loader/loader_protocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace slabkit {
namespace {

TEST(LoaderProtocol, WriteCommandAtLba2000With32Sectors) {
    const Cbw cbw = BuildCbw(kOpWriteSectors, 0x0000BEEF, 0x00002000, 32);
    const Cbw expected = {
        0x55, 0x53, 0x42, 0x43,  // signature "USBC"
        0xEF, 0xBE, 0x00, 0x00,  // tag, little-endian
        0x00, 0x00, 0x00, 0x00,  // data transfer length: always 0
        0x00,                    // flags: data flows to the device
        0x00,                    // logical unit
        0x0A,                    // command block length
        0x15,                    // opcode: write sectors
        0x00,                    // sub-code
        0x00, 0x00, 0x20, 0x00,  // LBA, big-endian
        0x00,                    // command block byte 6
        0x00, 0x20,              // sector count, big-endian
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(cbw, expected);
}

// Read sectors: the same LBA and count fields as the write, data flowing to the host.
TEST(LoaderProtocol, ReadCommandAtLba12340With32Sectors) {
    const Cbw cbw = BuildCbw(kOpReadSectors, 0x00001234, 0x00012340, 32);
    const Cbw expected = {
        0x55, 0x53, 0x42, 0x43,  // signature "USBC"
        0x34, 0x12, 0x00, 0x00,  // tag, little-endian
        0x00, 0x00, 0x00, 0x00,  // data transfer length: always 0
        0x80,                    // flags: data flows from the device
        0x00,                    // logical unit
        0x0A,                    // command block length
        0x14,                    // opcode: read sectors
        0x00,                    // sub-code
        0x00, 0x01, 0x23, 0x40,  // LBA, big-endian
        0x00,                    // command block byte 6
        0x00, 0x20,              // sector count, big-endian
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(cbw, expected);
}

TEST(LoaderProtocol, TestUnitReadyAndFormatStart) {
    const Cbw ready = BuildCbw(kOpTestUnitReady, 7);
    const Cbw format = BuildCbw(kOpTestUnitReady, 7, 0, 0, kFormatSubCode);
    Cbw expected = {0x55, 0x53, 0x42, 0x43, 0x07, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x06, 0x00};
    EXPECT_EQ(ready, expected);
    expected[16] = 0xFD;
    EXPECT_EQ(format, expected);
}

TEST(LoaderProtocol, ResetCommand) {
    const Cbw reset = BuildCbw(kOpResetDevice, 0x12345678);
    const Cbw expected = {0x55, 0x53, 0x42, 0x43, 0x78, 0x56, 0x34, 0x12,
                          0,    0,    0,    0,    0x00, 0x00, 0x06, 0xFF};
    EXPECT_EQ(reset, expected);
}

TEST(LoaderProtocol, FlagsAndLengthOfEveryOpcode) {
    struct Row {
        uint8_t opcode, flags, length;
    };
    const Row table[] = {
        {0x00, 0x80, 6},  {0x01, 0x80, 6},  {0x02, 0x00, 6},  {0x03, 0x80, 10}, {0x04, 0x80, 10},
        {0x05, 0x00, 10}, {0x06, 0x00, 10}, {0x07, 0x80, 16}, {0x08, 0x80, 16}, {0x0B, 0x00, 10},
        {0x14, 0x80, 10}, {0x15, 0x00, 10}, {0x16, 0x00, 6},  {0x17, 0x80, 10}, {0x18, 0x00, 10},
        {0x19, 0x00, 10}, {0x1A, 0x80, 6},  {0x1B, 0x80, 6},  {0x1E, 0x00, 6},  {0x1F, 0x00, 10},
        {0x20, 0x80, 6},  {0x21, 0x80, 10}, {0x22, 0x00, 10}, {0xFF, 0x00, 6},
    };
    std::set<int> listed;
    for (const Row& row : table) {
        const Cbw cbw = BuildCbw(row.opcode, 1);
        EXPECT_EQ(cbw[12], row.flags) << "opcode " << int(row.opcode);
        EXPECT_EQ(cbw[14], row.length) << "opcode " << int(row.opcode);
        EXPECT_EQ(cbw[15], row.opcode);
        listed.insert(row.opcode);
    }
    // Everything else gets flags 0 and length 0.
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (listed.count(opcode)) continue;
        const OpcodeShape shape = ShapeOfOpcode(static_cast<uint8_t>(opcode));
        EXPECT_EQ(shape.flags, 0) << "opcode " << opcode;
        EXPECT_EQ(shape.commandBlockLength, 0) << "opcode " << opcode;
    }
}

TEST(LoaderProtocol, LbaIsBigEndianAndOnlyTheLowCountByteIsWritten) {
    const Cbw cbw = BuildCbw(kOpWriteSectors, 0, 0xA1B2C3D4, 0xFF);
    EXPECT_EQ(cbw[17], 0xA1);
    EXPECT_EQ(cbw[18], 0xB2);
    EXPECT_EQ(cbw[19], 0xC3);
    EXPECT_EQ(cbw[20], 0xD4);
    EXPECT_EQ(cbw[22], 0x00);
    EXPECT_EQ(cbw[23], 0xFF);
}

TEST(LoaderProtocol, TagsStayInRangeAndChange) {
    std::set<uint32_t> tags;
    for (int i = 0; i < 200; ++i) {
        const uint32_t tag = DrawCbwTag();
        EXPECT_LE(tag, 65534u);
        tags.insert(tag);
    }
    EXPECT_GT(tags.size(), 150u);
}

TEST(LoaderProtocol, StatusResidueHalvesAreSwapped) {
    const CswBytes bytes = {0x55, 0x53, 0x42, 0x53,  // signature "USBS"
                            0x34, 0x12, 0x00, 0x00,  // tag 0x1234
                            0x01, 0x02,              // residue low half, sent high byte first
                            0x03, 0x04,              // residue high half, sent high byte first
                            0x05};                   // status
    const Csw csw = ParseCsw(bytes);
    EXPECT_EQ(csw.signature, 0x53425355u);
    EXPECT_EQ(csw.tag, 0x1234u);
    EXPECT_EQ(csw.residueLow, 0x0102);
    EXPECT_EQ(csw.residueHigh, 0x0304);
    EXPECT_EQ(csw.status, 5);
}

// Test unit ready's answers during a format, byte for byte as the loader sends them:
// idle (status 0, residue 00 00 00 06), or busy (status 1, total in bytes 8-9, current
// block in bytes 10-11).
TEST(LoaderProtocol, TestUnitReadyAnswersReadAsIdleOrAFormatsProgress) {
    struct Case {
        uint8_t byte8, byte9, byte10, byte11, status;
        bool idle;
        std::optional<FormatProgress> progress;
    };
    const Case cases[] = {
        {0x00, 0x00, 0x00, 0x06, 0, true, std::nullopt},
        {0x00, 0x00, 0x06, 0x00, 0, false, std::nullopt},  // the unswapped reading would say 6
        {0x00, 0x00, 0x00, 0x00, 0, false, std::nullopt},
        {0x04, 0x00, 0x00, 0x00, 1, false, FormatProgress{0x0400, 0}},  // the request's answer
        {0x04, 0x00, 0x01, 0x55, 1, false, FormatProgress{0x0400, 0x0155}},
        {0x00, 0x00, 0x00, 0x06, 1, false, FormatProgress{0, 6}},
        {0x04, 0x00, 0x01, 0x55, 2, false, std::nullopt},
    };
    for (const Case& c : cases) {
        CswBytes bytes{};
        bytes[8] = c.byte8;
        bytes[9] = c.byte9;
        bytes[10] = c.byte10;
        bytes[11] = c.byte11;
        bytes[12] = c.status;
        const Csw csw = ParseCsw(bytes);
        const std::string name = std::to_string(c.byte8) + " " + std::to_string(c.byte9) + " " +
                                 std::to_string(c.byte10) + " " + std::to_string(c.byte11) +
                                 " status " + std::to_string(c.status);
        EXPECT_EQ(IsIdleAnswer(csw), c.idle) << name;
        EXPECT_EQ(FormatProgressOf(csw), c.progress) << name;
    }
}

}  // namespace
}  // namespace slabkit
