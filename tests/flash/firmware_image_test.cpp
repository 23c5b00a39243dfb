// The parameter checksum and the pure image parsers.
#include "flash/firmware_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "flash/crc32.h"

namespace slabkit {
namespace {

TEST(Crc32, MatchesTheLoadersCheckValues) {
    EXPECT_EQ(Crc32("abc"), 0x3A06543Eu);
    EXPECT_EQ(Crc32("123456789"), 0x889A9615u);
    EXPECT_EQ(Crc32(""), 0u);
    // Feeding in pieces gives the same value as one run.
    EXPECT_EQ(Crc32("6789", Crc32("12345")), 0x889A9615u);
}

std::vector<uint8_t> TableWith(
    std::initializer_list<std::tuple<std::string, uint32_t, uint32_t, uint32_t>> entries) {
    std::vector<uint8_t> table(kTableHeaderSize, 0);
    table[0] = 1;
    size_t i = 0;
    for (const auto& [name, position, lba, size] : entries) {
        uint8_t* e = table.data() + kFirstEntryOffset + i++ * kPartitionEntrySize;
        std::memcpy(e, name.data(), std::min(name.size(), kPartitionNameSize));
        std::memcpy(e + 96, &position, 4);
        std::memcpy(e + 100, &lba, 4);
        std::memcpy(e + 108, &size, 4);
    }
    return table;
}

TEST(FirmwareImage, ParsesEntriesLowerCasedAndBoundsNamesToTheirField) {
    std::string longName(120, 'K');  // no NUL within the 96-byte field
    std::vector<uint8_t> bytes = TableWith({{"System", 0x800, 0x10000, 5}, {longName, 1, 2, 3}});
    FPartitionTable table = ParsePartitionTable(bytes.data());
    EXPECT_EQ(table.tag, 1u);
    EXPECT_EQ(table.entries[0].name, "system");
    EXPECT_EQ(table.entries[0].position, 0x800u);
    EXPECT_EQ(table.entries[0].lba, 0x10000u);
    EXPECT_EQ(table.entries[0].size, 5u);
    EXPECT_EQ(table.entries[1].name, std::string(96, 'k'));
    EXPECT_EQ(table.entries[15].name, "");
}

TEST(FirmwareImage, PlanSelectsTheSixPartitionsInTableOrderAndSumsTotal) {
    std::vector<uint8_t> bytes = TableWith({{"system", 100, 0x10000, 16385},
                                            {"userdata", 200, 0x20000, 999},
                                            {"Parameter", 300, 7, 20},
                                            {"misc", 400, 0x2000, 0},
                                            {"kernel", 500, 0x4000, 1}});
    FImagePlan plan = PlanImage({1, 1000}, ParsePartitionTable(bytes.data()));
    ASSERT_EQ(plan.error, FPlanError::None);
    ASSERT_EQ(plan.steps.size(), 4u);
    EXPECT_EQ(plan.steps[0].name, "system");
    EXPECT_EQ(plan.steps[0].filePosition, 1100u);
    EXPECT_EQ(plan.steps[1].name, "parameter");
    EXPECT_TRUE(plan.steps[1].parameter);
    EXPECT_EQ(plan.steps[1].byteCount, 24u);
    EXPECT_EQ(plan.steps[2].name, "misc");
    EXPECT_EQ(plan.total, 16385u + 24u + 0u + 1u);
    EXPECT_EQ(plan.BlockCount(), 2u + 5u + 0u + 1u);
}

TEST(FirmwareImage, PlanRefusesEntriesThatWouldOverrunABufferOrWrapAnAddress) {
    struct Case {
        const char* what;
        std::string name;
        uint32_t tablePosition, position, lba, size;
        FPlanError expected;
    };
    const Case cases[] = {
        {"parameter that fills the block exactly", "parameter", 0, 0, 0, 16380, FPlanError::None},
        {"parameter one byte too large", "parameter", 0, 0, 0, 16381,
         FPlanError::ParameterTooLarge},
        {"parameter of 0xFFFFFFFF bytes", "parameter", 0, 0, 0, 0xFFFFFFFF,
         FPlanError::ParameterTooLarge},
        {"position plus table position beyond 32 bits", "system", 0x80000000, 0x80000000, 0, 1,
         FPlanError::PositionOverflow},
        {"data running past 4 GiB", "boot", 0, 0xFFFFFF00, 0, 0x200, FPlanError::PositionOverflow},
        {"empty entry at a wrapped position is harmless", "misc", 0x80000000, 0x80000000, 0, 0,
         FPlanError::None},
        {"last sector beyond 32 bits", "kernel", 0, 0, 0xFFFFFFF0, 16384, FPlanError::LbaOverflow},
        {"last sector exactly at the limit", "kernel", 0, 0, 0xFFFFFFE0, 16384, FPlanError::None},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = TableWith({{c.name, c.position, c.lba, c.size}});
        FImagePlan plan = PlanImage({1, c.tablePosition}, ParsePartitionTable(bytes.data()));
        EXPECT_EQ(plan.error, c.expected) << c.what;
        if (c.expected != FPlanError::None) {
            EXPECT_TRUE(plan.steps.empty()) << c.what;
        }
    }
}

TEST(FirmwareImage, PlanRefusesATotalBeyond32Bits) {
    std::vector<uint8_t> bytes = TableWith({{"system", 0, 0, 0x7FFFFFFF},
                                            {"boot", 0x7FFFFFFF, 0x1000000, 0x7FFFFFFF},
                                            {"kernel", 0, 0x2000000, 0x10}});
    EXPECT_EQ(PlanImage({1, 0}, ParsePartitionTable(bytes.data())).error,
              FPlanError::TotalOverflow);
}

TEST(FirmwareImage, ParameterBlockRoundTripsAndChecksTheLength) {
    std::vector<uint8_t> data = MakeParameterData("CMDLINE:x");
    ASSERT_EQ(data.size(), 9u + 12u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "PARM");
    FParameterBlock parsed = ParseParameterBlock(data.data(), data.size());
    EXPECT_TRUE(parsed.ChecksumMatches());
    EXPECT_EQ(parsed.text, "CMDLINE:x");

    data[10] ^= 1;  // a text byte
    EXPECT_FALSE(ParseParameterBlock(data.data(), data.size()).ChecksumMatches());

    std::vector<uint8_t> empty = MakeParameterData("");
    EXPECT_EQ(ParseParameterBlock(empty.data(), empty.size()).storedCrc, 0u);

    std::vector<uint8_t> lying = MakeParameterData("abc");
    lying[4] = 0xFF;  // length far beyond the block
    FParameterBlock refused = ParseParameterBlock(lying.data(), lying.size());
    EXPECT_FALSE(refused.lengthOk);
    EXPECT_FALSE(refused.ChecksumMatches());
}

}  // namespace
}  // namespace slabkit
