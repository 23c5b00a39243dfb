// The parameter checksum and the pure image parsers.
#include "flash/firmware_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "flash/crc32.h"
#include "flash/parameter_text.h"

namespace slabkit {
namespace {

TEST(Crc32, MatchesTheLoadersCheckValues) {
    // These are check values of the CRC as the loader computes it.
    EXPECT_EQ(Crc32("abc"), 0x3A06543Eu);
    EXPECT_EQ(Crc32("123456789"), 0x889A9615u);
    // With a start value of 0 and no final inversion, as in oneByteAStep below, empty input gives
    // 0.
    EXPECT_EQ(Crc32(""), 0u);
    // Feeding in pieces gives the same value as one run.
    EXPECT_EQ(Crc32("6789", Crc32("12345")), 0x889A9615u);
}

TEST(Crc32, EveryWayOfComputingItGivesTheSameValueAsOneByteAStep) {
    // The table-per-byte definition, for every length and alignment around the step.
    auto oneByteAStep = [](const uint8_t* data, size_t size) {
        // Reference version: each byte enters the top of the register and is shifted out bit by
        // bit against the polynomial, with a start of 0 and no final inversion.
        uint32_t crc = 0;
        for (size_t i = 0; i < size; ++i) {
            // The register's top byte XORed with the data byte, moved back to the top to be
            // divided.
            uint32_t c = ((crc >> 24) ^ data[i]) << 24;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C10DB7u : (c << 1);
            // The divided byte's remainder is combined with the rest of the register shifted on by
            // one byte.
            crc = c ^ (crc << 8);
        }
        return crc;
    };
    std::vector<uint8_t> bytes(700);
    // A varied byte pattern, so no run of data repeats at the step sizes used.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11 + i / 97);
    // Short runs (tables), long ones (folded where the processor can), any alignment.
    for (size_t start = 0; start < 17; ++start) {
        // Starts 0 to 16 move the data across every alignment, and sizes grow by 7 from 0 up to
        // the end of the buffer.
        for (size_t size = 0; start + size <= bytes.size(); size += 7) {
            EXPECT_EQ(Crc32(bytes.data() + start, size), oneByteAStep(bytes.data() + start, size))
                << start << "+" << size;
        }
    }
    // Continued from a value: the same as one run.
    for (size_t split : {0, 1, 63, 64, 65, 200, 699}) {
        // Splits at both ends and on either side of 64 bytes, so the first piece is tried below,
        // at and above that mark.
        EXPECT_EQ(Crc32(bytes.data() + split, bytes.size() - split, Crc32(bytes.data(), split)),
                  oneByteAStep(bytes.data(), bytes.size()))
            << split;
    }
}

// An RKAF header with entries (name, file name, position, nand_addr, size, nand_size).
struct Entry {
    std::string name;
    std::string file;
    // nandSize defaults to 0, so most entries list only five values.
    uint32_t position, lba, size, nandSize = 0;
};
std::vector<uint8_t> TableWith(std::initializer_list<Entry> entries) {
    // A zeroed header of kTableHeaderSize bytes. Fields are written in host byte order at fixed
    // offsets: tag at 0, model at 8, manufacturer at 0x48, count at 0x88.
    std::vector<uint8_t> table(kTableHeaderSize, 0);
    std::memcpy(table.data(), "RKAF", 4);
    std::memcpy(table.data() + 8, "Slab7", 5);
    std::memcpy(table.data() + 0x48, "RK29SDK", 7);
    uint32_t count = uint32_t(entries.size());
    std::memcpy(table.data() + 0x88, &count, 4);
    size_t i = 0;
    for (const Entry& entry : entries) {
        // Entries start at kFirstEntryOffset, one every kPartitionEntrySize bytes.
        uint8_t* e = table.data() + kFirstEntryOffset + i++ * kPartitionEntrySize;
        // Names and file names are cut to 32 bytes, so a longer name fills the field with no NUL.
        std::memcpy(e, entry.name.data(), std::min(entry.name.size(), size_t(32)));
        std::memcpy(e + 32, entry.file.data(), std::min(entry.file.size(), size_t(32)));
        // Within an entry: nand_size at 92, position at 96, address at 100, size at 108.
        std::memcpy(e + 92, &entry.nandSize, 4);
        std::memcpy(e + 96, &entry.position, 4);
        std::memcpy(e + 100, &entry.lba, 4);
        std::memcpy(e + 108, &entry.size, 4);
    }
    return table;
}

FImageHeader HeaderAt(uint32_t tablePosition) {
    // Only the magic and the table position are set; the plan adds the table position to each
    // entry's position.
    FImageHeader header;
    header.magic = kImageMagic;
    header.tablePosition = tablePosition;
    return header;
}

TEST(FirmwareImage, ParsesTheHeadersAsPackersWriteThem) {
    std::vector<uint8_t> rkfw(kImageHeaderSize, 0);
    std::memcpy(rkfw.data(), "RKFW", 4);
    rkfw[4] = 0x66;
    // Five little-endian 32-bit values from offset 0x15: chip 0x50, loader offset 0x66, loader
    // length 0x2000, table position 0x2066, table length 0x3004. For example, bytes 04 30 00 00
    // read as 0x3004.
    const uint8_t fields[] = {0x50, 0, 0,    0,    0x66, 0, 0,    0,    0x00, 0x20,
                              0,    0, 0x66, 0x20, 0,    0, 0x04, 0x30, 0,    0};
    std::memcpy(rkfw.data() + 0x15, fields, sizeof fields);
    const FImageHeader header = ParseImageHeader(rkfw.data());
    EXPECT_EQ(header.magic, kImageMagic);
    EXPECT_EQ(header.chip, 0x50u);
    EXPECT_EQ(header.loaderOffset, 0x66u);
    EXPECT_EQ(header.loaderLength, 0x2000u);
    EXPECT_EQ(header.tablePosition, 0x2066u);
    EXPECT_EQ(header.tableLength, 0x3004u);

    std::string longName(40, 'K');  // no NUL within the 32-byte field
    std::vector<uint8_t> bytes = TableWith(
        {{"System", "Image/system.img", 0x800, 0x31A000, 5, 0x100000}, {longName, "x", 1, 2, 3}});
    FPartitionTable table = ParsePartitionTable(bytes.data());
    EXPECT_EQ(table.tag, kTableMagic);
    EXPECT_EQ(table.model, "Slab7");
    EXPECT_EQ(table.manufacturer, "RK29SDK");
    EXPECT_EQ(table.count, 2u);
    // Names come out in lower case: "System" is read as "system".
    EXPECT_EQ(table.entries[0].name, "system");
    EXPECT_EQ(table.entries[0].fileName, "Image/system.img");
    EXPECT_EQ(table.entries[0].position, 0x800u);
    EXPECT_EQ(table.entries[0].lba, 0x31A000u);
    EXPECT_EQ(table.entries[0].size, 5u);
    EXPECT_EQ(table.entries[0].nandSize, 0x100000u);
    // A 40-byte name yields only its first 32 bytes, lower-cased.
    EXPECT_EQ(table.entries[1].name, std::string(32, 'k'));
    // Slots past the declared count read as empty.
    EXPECT_EQ(table.entries[15].name, "");
}

TEST(FirmwareImage, PlanSelectsTheSixPartitionsInTableOrderAndListsWhatItSkips) {
    std::vector<uint8_t> bytes = TableWith({{"package-file", "package-file", 50, kNotAPartition, 9},
                                            {"system", "Image/system.img", 100, 0x10000, 16385},
                                            {"userdata", "Image/userdata.img", 200, 0x20000, 999},
                                            {"Parameter", "parameter", 300, 0, 20},
                                            {"misc", "Image/misc.img", 400, 0x2000, 0},
                                            {"backup", "SELF", 0, 0x18000, 4096},
                                            {"boot", "Image/boot.img", 600, kNotAPartition, 7},
                                            {"kernel", "Image/kernel.img", 500, 0x4000, 1}});
    // Table position 1000 is added to each entry's position, so system's 100 becomes file position
    // 1100.
    FImagePlan plan = PlanImage(HeaderAt(1000), ParsePartitionTable(bytes.data()));
    ASSERT_EQ(plan.error, FPlanError::None);
    // Four entries become steps, in table order. The parameter is matched regardless of case and
    // flagged, and misc counts even though its size is 0.
    ASSERT_EQ(plan.steps.size(), 4u);
    EXPECT_EQ(plan.steps[0].name, "system");
    EXPECT_EQ(plan.steps[0].filePosition, 1100u);
    EXPECT_EQ(plan.steps[1].name, "parameter");
    EXPECT_TRUE(plan.steps[1].parameter);
    EXPECT_EQ(plan.steps[2].name, "misc");
    EXPECT_EQ(plan.steps[3].name, "kernel");
    // The total sums only the chosen entries' sizes: 16385 + 20 + 0 + 1.
    EXPECT_EQ(plan.total, 16385u + 20u + 0u + 1u);
    // Not partitions, not ours to write, the package's own copy: listed, never written.
    ASSERT_EQ(plan.skipped.size(), 4u);
    EXPECT_EQ(plan.skipped[0].name, "package-file");
    EXPECT_EQ(plan.skipped[0].reason, "not a partition");
    EXPECT_EQ(plan.skipped[1].name, "userdata");
    EXPECT_EQ(plan.skipped[2].fileName, "SELF");
    // boot is skipped for its kNotAPartition address, and is listed last, as in the table.
    EXPECT_EQ(plan.skipped[3].name, "boot");
    EXPECT_EQ(plan.skipped[3].reason, "not a partition");
}

TEST(FirmwareImage, PlanRefusesEntriesThatWouldOverrunABufferOrWrapAnAddress) {
    struct Case {
        const char* what;
        std::string name;
        uint32_t tablePosition, position, lba, size;
        FPlanError expected;
    };
    // Each case builds a one-entry table. In the first position case, 0x80000000 + 0x80000000 =
    // 2^32. In the second, data from 0xFFFFFF00 of 0x200 bytes ends 0x100 bytes past 4 GiB. A size
    // of 0 reads nothing, so a wrapped position does no harm. For the last two cases, 16385 bytes
    // need 33 sectors of 512, and 0xFFFFFFE0 + 32 = 2^32 is past the last address, while 16384
    // bytes need only 32 sectors, ending at 0xFFFFFFFF.
    const Case cases[] = {
        {"parameter that fills the block exactly", "parameter", 0, 0, 0, 16384, FPlanError::None},
        {"parameter one byte too large", "parameter", 0, 0, 0, 16385,
         FPlanError::ParameterTooLarge},
        {"parameter of 0xFFFFFFFF bytes", "parameter", 0, 0, 0, 0xFFFFFFFF,
         FPlanError::ParameterTooLarge},
        {"position plus table position beyond 32 bits", "system", 0x80000000, 0x80000000, 0, 1,
         FPlanError::PositionOverflow},
        {"data running past 4 GiB", "boot", 0, 0xFFFFFF00, 0, 0x200, FPlanError::PositionOverflow},
        {"empty entry at a wrapped position is harmless", "misc", 0x80000000, 0x80000000, 0, 0,
         FPlanError::None},
        {"last sector beyond 32 bits", "kernel", 0, 0, 0xFFFFFFE0, 16385, FPlanError::LbaOverflow},
        {"last sector exactly at the limit", "kernel", 0, 0, 0xFFFFFFE0, 16384, FPlanError::None},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = TableWith({{c.name, "f", c.position, c.lba, c.size}});
        FImagePlan plan = PlanImage(HeaderAt(c.tablePosition), ParsePartitionTable(bytes.data()));
        EXPECT_EQ(plan.error, c.expected) << c.what;
        // A refused plan carries no steps at all.
        if (c.expected != FPlanError::None) {
            EXPECT_TRUE(plan.steps.empty()) << c.what;
        }
    }
    std::vector<uint8_t> tooMany = TableWith({});
    // A declared count of 17 with no entries behind it.
    tooMany[0x88] = 17;
    EXPECT_EQ(PlanImage(HeaderAt(0), ParsePartitionTable(tooMany.data())).error,
              FPlanError::TooManyEntries);
}

TEST(FirmwareImage, PlanRefusesATotalBeyond32Bits) {
    // The sizes total 0x7FFFFFFF × 2 + 0x10 = 0x10000000E, past 32 bits. boot's data still ends at
    // 0xFFFFFFFE, so only the total is at fault.
    std::vector<uint8_t> bytes = TableWith({{"system", "s", 0, 0, 0x7FFFFFFF},
                                            {"boot", "b", 0x7FFFFFFF, 0x1000000, 0x7FFFFFFF},
                                            {"kernel", "k", 0, 0x2000000, 0x10}});
    EXPECT_EQ(PlanImage(HeaderAt(0), ParsePartitionTable(bytes.data())).error,
              FPlanError::TotalOverflow);
}

// A plan of parameter + kernel + system checked against an mtdparts text.
FPlanProblem CheckAgainst(const std::string& mtdparts, uint32_t kernelLba, uint32_t kernelSize,
                          uint32_t kernelNandSize = 0, FImagePlan* out = nullptr) {
    // Parameter, kernel and system in table order; only the kernel's address and sizes vary.
    std::vector<uint8_t> bytes =
        TableWith({{"parameter", "parameter", 0x800, 0, 100},
                   {"kernel", "Image/kernel.img", 0x1000, kernelLba, kernelSize, kernelNandSize},
                   {"system", "Image/system.img", 0x100000, 0x31A000, 40000}});
    FImagePlan plan = PlanImage(HeaderAt(0), ParsePartitionTable(bytes.data()));
    std::string error;
    const std::optional<FMtdLayout> layout = ParseMtdParts(mtdparts, &error);
    // A parse failure is reported, and an empty layout is checked in its place so the call still
    // returns a problem.
    EXPECT_TRUE(layout.has_value()) << error;
    // The last argument reappears as the parameter step's byte count, which the test below checks.
    const FPlanProblem problem =
        CheckPlan(plan, uint64_t(1) << 34, layout.value_or(FMtdLayout{}), 112);
    if (out) *out = plan;
    return problem;
}

TEST(FirmwareImage, MtdPartsDecideWhereEachPartitionGoesAndHowLargeItMayBe) {
    const std::string rk29 =
        "rk29xxnand:0x00002000@0x00002000(misc),0x00004000@0x00004000(kernel),"
        "0x00100000@0x0031A000(system),-@0x0041A000(user)";
    struct Case {
        const char* what;
        std::string mtdparts;
        uint32_t kernelLba, kernelSize, kernelNandSize;
        FPlanError expected;
        const char* detailPart;
    };
    // rk29 gives the kernel 0x4000 sectors at 0x4000, so 0x4000 × 512 bytes fit exactly and one
    // byte more does not. nand_size 0x4000 admits that same size, so a nand_size of 64 allows
    // 32768 bytes, under 40000. The overlap case gives the kernel 0x400000 sectors from 0x4000,
    // ending at 0x404000, past system at 0x31A000. A first partition at 0x80 sits on the
    // parameter's fifth copy.
    const Case cases[] = {
        {"in place and inside", rk29, 0x4000, 0x4000 * 512, 0x4000, FPlanError::None, ""},
        {"one byte past its partition", rk29, 0x4000, 0x4000 * 512 + 1, 0, FPlanError::TooLarge,
         "16384 sectors"},
        {"past its nand_size", rk29, 0x4000, 40000, 64, FPlanError::TooLarge, "nand_size"},
        {"where the table says, not where mtdparts does", rk29, 0x4800, 100, 0,
         FPlanError::WrongPlace, "0x00004000"},
        {"a partition mtdparts does not name",
         "rk29xxnand:0x2000@0x2000(misc),0x100000@0x31A000(system)", 0x4000, 100, 0,
         FPlanError::NotInMtdParts, "'kernel'"},
        {"mtdparts partitions that overlap",
         "rk29xxnand:0x00400000@0x00004000(kernel),-@0x0031A000(system)", 0x4000, 0x317000 * 512, 0,
         FPlanError::Overlap, "overlap"},
        {"a first partition inside the parameter's copies",
         "rk29xxnand:0x4000@0x80(kernel),-@0x31A000(system)", 0x80, 100, 0,
         FPlanError::OverlapsParameter, "parameter"},
    };
    for (const Case& c : cases) {
        const FPlanProblem problem =
            CheckAgainst(c.mtdparts, c.kernelLba, c.kernelSize, c.kernelNandSize);
        EXPECT_EQ(problem.error, c.expected) << c.what << ": " << problem.detail;
        // The detail must name the value or part that caused the problem.
        EXPECT_NE(problem.detail.find(c.detailPart), std::string::npos)
            << c.what << ": " << problem.detail;
    }
}

TEST(FirmwareImage, ParameterCopiesGoWhereTheLoaderReadsThemAndStopBeforeTheFirstPartition) {
    FImagePlan plan;
    // The kernel at 0x2000 is the first partition.
    ASSERT_EQ(
        CheckAgainst("rk29xxnand:0x4000@0x2000(kernel),-@0x31A000(system)", 0x2000, 100, 0, &plan)
            .error,
        FPlanError::None);
    // Five copies 32 sectors apart from 0, then one every 0x400 sectors, stopping before the first
    // partition at 0x2000.
    EXPECT_EQ(plan.parameterLbas, (std::vector<uint32_t>{0, 32, 64, 96, 128, 0x400, 0x800, 0xC00,
                                                         0x1000, 0x1400, 0x1800, 0x1C00}));
    // The byte count is the block's own: "PARM", length, text, checksum.
    EXPECT_EQ(plan.steps[0].byteCount, 112u);
    // Twelve parameter copies, one block for the 100-byte kernel and three for system's 40000
    // bytes. At 16384 bytes (32 sectors) per block, 40000 / 16384 rounds up to 3.
    EXPECT_EQ(plan.BlockCount(), 12u + 1u + 3u);
    // System starts at 0x31A000, and its three blocks take 32 sectors each.
    EXPECT_EQ(PlanEndSector(plan), 0x31A000u + 3 * 32);

    // A first partition at 0x1000 leaves room for the copies up to 0xC00 only.
    ASSERT_EQ(
        CheckAgainst("rk29xxnand:0x4000@0x1000(kernel),-@0x31A000(system)", 0x1000, 100, 0, &plan)
            .error,
        FPlanError::None);
    // A copy at 0x1000 would meet the kernel, so the list ends at 0xC00.
    EXPECT_EQ(plan.parameterLbas, (std::vector<uint32_t>{0, 32, 64, 96, 128, 0x400, 0x800, 0xC00}));
}

TEST(ParameterText, ReadsMtdPartsAsPackersAndTheLoaderDo) {
    struct Case {
        const char* what;
        std::string value;
        bool ok;
        size_t count;
        std::string lastName;
        uint64_t lastOffset;
        bool lastToEnd;
    };
    // Hex may lack 0x, and "ro" may follow a name. A size without @ starts where the one before
    // ended: 0x2000 + 0x2000 = 0x4000. A "-" partition must be last, and a 17-digit hex size is
    // refused.
    const Case cases[] = {
        {"the RK29 SDK's",
         "rk29xxnand:0x00002000@0x00002000(misc),0x00004000@0x00004000(kernel),-@0x0041A000(user)",
         true, 3, "user", 0x41A000, true},
        {"hex without 0x, a read-only flag", "nand:2000@2000(misc)ro,4000@4000(kernel)", true, 2,
         "kernel", 0x4000, false},
        {"no @: follows the one before", "nand:0x2000@0x2000(misc),0x4000(kernel)", true, 2,
         "kernel", 0x4000, false},
        {"no device", "0x2000@0x2000(misc)", false, 0, "", 0, false},
        {"no name", "nand:0x2000@0x2000", false, 0, "", 0, false},
        {"an unclosed name", "nand:0x2000@0x2000(misc", false, 0, "", 0, false},
        {"a partition after the rest", "nand:-@0x2000(user),0x10@0x9000(x)", false, 0, "", 0,
         false},
        {"a size beyond 64 bits", "nand:0x11112222333344445@0(x)", false, 0, "", 0, false},
        {"nothing listed", "nand:", false, 0, "", 0, false},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<FMtdLayout> layout = ParseMtdParts(c.value, &error);
        EXPECT_EQ(layout.has_value(), c.ok) << c.what << ": " << error;
        // Failed parses have nothing more to check.
        if (!layout || !c.ok) continue;
        ASSERT_EQ(layout->partitions.size(), c.count) << c.what;
        EXPECT_EQ(layout->partitions.back().name, c.lastName) << c.what;
        EXPECT_EQ(layout->partitions.back().offset, c.lastOffset) << c.what;
        EXPECT_EQ(layout->partitions.back().toEnd, c.lastToEnd) << c.what;
    }

    // Lines end in CR LF. The commented "#CMDLINE" line and the "nomtdparts=" word are passed
    // over, and mtdparts is taken from the word that starts with it.
    const FParameterInfo info = ParseParameterText(
        "FIRMWARE_VER:4.0.4\r\nMACHINE_MODEL:Slab7\r\n#CMDLINE: mtdparts=x:1@1(no)\r\n"
        "CMDLINE:console=ttyS1 nomtdparts=a:1@2(b) mtdparts=rk29xxnand:0x2000@0x2000(misc) "
        "init=/init\r\n");
    EXPECT_EQ(info.firmwareVersion, "4.0.4");
    EXPECT_EQ(info.model, "Slab7");
    ASSERT_TRUE(info.layout.has_value()) << info.layoutError;
    EXPECT_EQ(info.layout->device, "rk29xxnand");
    ASSERT_EQ(info.layout->partitions.size(), 1u);
    EXPECT_EQ(info.layout->partitions[0].name, "misc");
    // A command line without mtdparts gives no layout.
    EXPECT_FALSE(ParseParameterText("CMDLINE:console=ttyS1\n").layout.has_value());
}

TEST(FirmwareImage, ParameterBlockRoundTripsAndChecksTheLength) {
    std::vector<uint8_t> data = MakeParameterData("CMDLINE:x");
    // "PARM", a 4-byte length, the 9 text bytes and a 4-byte checksum: 9 + 12 bytes.
    ASSERT_EQ(data.size(), 9u + 12u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "PARM");
    FParameterBlock parsed = ParseParameterBlock(data.data(), data.size());
    EXPECT_TRUE(parsed.ChecksumMatches());
    EXPECT_EQ(parsed.text, "CMDLINE:x");

    // The text starts at offset 8, so byte 10 is its third character.
    data[10] ^= 1;  // a text byte
    EXPECT_FALSE(ParseParameterBlock(data.data(), data.size()).ChecksumMatches());

    std::vector<uint8_t> empty = MakeParameterData("");
    // An empty text stores 0, since Crc32 of nothing is 0.
    EXPECT_EQ(ParseParameterBlock(empty.data(), empty.size()).storedCrc, 0u);

    std::vector<uint8_t> lying = MakeParameterData("abc");
    lying[4] = 0xFF;  // length far beyond the block
    FParameterBlock refused = ParseParameterBlock(lying.data(), lying.size());
    EXPECT_FALSE(refused.lengthOk);
    // A refused length also fails the checksum check, whatever the stored value is.
    EXPECT_FALSE(refused.ChecksumMatches());
}

}  // namespace
}  // namespace slabkit
