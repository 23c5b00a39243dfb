// TImageWriter against a recording sector writer: what goes where, byte for byte.
#include "flash/image_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "flash/crc32.h"
#include "flash/image_file.h"
#include "flash_test_support.h"
#include "foundation/byte_order.h"
#include "tools/firmware/firmware_builder.h"

namespace slabkit {
namespace {

using firmware::FImageLayout;
using firmware::FPartLayout;
using testing::TempDir;

struct Sent {
    uint32_t lba;
    std::vector<uint8_t> bytes;
};
struct Progress {
    uint32_t total;
    std::string partition;
    uint32_t written;
    size_t blocksBefore;  // blocks sent when the event came
};

struct Recorder {
    std::vector<Sent> blocks;
    std::vector<Progress> progress;
    int failAt = 0;  // 1-based block that is answered with `failReply`
    LoaderReply failReply = LoaderReply::NoAnswer;
    std::function<void()> afterBlock;

    FWriteResult Run(const std::string& image, TImageWriter& writer, std::stop_token stop = {}) {
        writer.OnWriteProgress = [this](uint32_t total, const std::string& name, uint32_t written) {
            progress.push_back({total, name, written, blocks.size()});
        };
        return writer.WriteImage(
            image,
            [this](uint32_t lba, const uint8_t* block) {
                if (failAt > 0 && int(blocks.size()) + 1 == failAt) return failReply;
                blocks.push_back({lba, std::vector<uint8_t>(block, block + kBlockSize)});
                if (afterBlock) afterBlock();
                return LoaderReply::Passed;
            },
            stop);
    }
    WriteImageResult Run(const std::string& image) {
        TImageWriter writer;
        return Run(image, writer).code;
    }
};

// The blocks a correct writer sends for `layout`, in order.
std::vector<Sent> ExpectedBlocks(const FImageLayout& layout) {
    std::vector<Sent> sent;
    for (const auto& write : firmware::ExpectedWrites(layout)) {
        if (write.name == "parameter") {
            for (uint32_t lba : write.lbas) sent.push_back({lba, write.bytes});
            continue;
        }
        for (size_t offset = 0; offset < write.bytes.size(); offset += kBlockSize) {
            sent.push_back({uint32_t(write.lbas[0] + offset / kSectorSize),
                            std::vector<uint8_t>(write.bytes.begin() + offset,
                                                 write.bytes.begin() + offset + kBlockSize)});
        }
    }
    return sent;
}

void ExpectBlocks(const std::vector<Sent>& actual, const std::vector<Sent>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].lba, expected[i].lba) << "block " << i;
        EXPECT_TRUE(actual[i].bytes == expected[i].bytes)
            << "block " << i << " at LBA " << actual[i].lba;
    }
}

TEST(ImageWriter, WritesTheStandardImageByteForByteInTableOrder) {
    TempDir dir;
    FImageLayout layout = firmware::StandardLayout(100000);
    ASSERT_TRUE(firmware::WriteImageFile(dir / "a.img", layout));
    Recorder rec;
    TImageWriter writer;
    EXPECT_TRUE(rec.Run(dir / "a.img", writer).Ok());
    ExpectBlocks(rec.blocks, ExpectedBlocks(layout));
    EXPECT_EQ(writer.BlocksWritten(), rec.blocks.size());

    // Total counts the parameter block and the five data partitions (kernel, boot and
    // recovery with their KRNL wrapping), not userdata nor what is no partition.
    uint32_t parameterBytes = uint32_t(firmware::ParameterTextOf(layout).size() + 12);
    uint32_t total = parameterBytes + 0 + (40000 + 12) + (65536 + 12) + (16385 + 12) + 100000;
    ASSERT_FALSE(rec.progress.empty());
    for (const Progress& p : rec.progress) EXPECT_EQ(p.total, total);
    EXPECT_EQ(rec.progress.back().written, total);
    EXPECT_EQ(writer.Written, total);

    // One event for the parameter, before its first copy; then one before each block.
    EXPECT_EQ(rec.progress[0].partition, "parameter");
    EXPECT_EQ(rec.progress[0].written, parameterBytes);
    EXPECT_EQ(rec.progress[0].blocksBefore, 0u);
    EXPECT_EQ(rec.progress[1].partition, "kernel");
    EXPECT_EQ(rec.progress[1].blocksBefore, 12u);
    EXPECT_EQ(rec.progress.size(), 1 + rec.blocks.size() - 12);
}

// The loader reads its parameter from one of eight copies 1024 sectors apart: each of
// them, and the five first ones, whatever LBA the entry names.
TEST(ImageWriter, ParameterGoesWhereTheLoaderReadsItWhateverItsLba) {
    TempDir dir;
    FImageLayout layout;
    layout.parts = {{"PARAMETER", 0x7777, 0, {}, {}}, {"misc", 0x2000, 100, {}, {}}};
    ASSERT_TRUE(firmware::WriteImageFile(dir / "p.img", layout));
    Recorder rec;
    ASSERT_EQ(rec.Run(dir / "p.img"), WriteImageResult::Done);
    ASSERT_EQ(rec.blocks.size(), 12u + 1u);
    const std::vector<uint32_t> copies = {0,     32,    64,     96,     128,    0x400,
                                          0x800, 0xC00, 0x1000, 0x1400, 0x1800, 0x1C00};
    for (size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(rec.blocks[i].lba, copies[i]);
        EXPECT_EQ(rec.blocks[i].bytes, rec.blocks[0].bytes);
    }
    FParameterBlock block = ParseParameterBlock(rec.blocks[0].bytes.data(), kBlockSize);
    EXPECT_TRUE(block.ChecksumMatches());
    EXPECT_EQ(block.text, firmware::ParameterTextOf(layout));
    // Zero after the checksum.
    size_t end = 12 + block.text.size();
    EXPECT_EQ(std::count(rec.blocks[0].bytes.begin() + end, rec.blocks[0].bytes.end(), 0),
              ptrdiff_t(kBlockSize - end));
}

TEST(ImageWriter, PartitionOfOneByteMoreThanABlockTakesTwoPaddedBlocks) {
    TempDir dir;
    FImageLayout layout;
    layout.parts = {{"System", 0x5000, 16385, {}, {}},
                    {"userdata", 0x9000, 4096, {}, {}},
                    {"misc", 0x100, 0, {}, {}},
                    {"parameter", 0, 0, {}, {}}};
    ASSERT_TRUE(firmware::WriteImageFile(dir / "s.img", layout));
    Recorder rec;
    TImageWriter writer;
    ASSERT_TRUE(rec.Run(dir / "s.img", writer).Ok());
    ASSERT_EQ(rec.blocks.size(), 2u + 5u);  // misc at 0x100: no room for the later copies
    EXPECT_EQ(rec.blocks[0].lba, 0x5000u);
    EXPECT_EQ(rec.blocks[1].lba, 0x5000u + 32);
    std::vector<uint8_t> first(1);
    firmware::FillPartData(layout.seed, "system", 16384, first.data(), 1);
    EXPECT_EQ(rec.blocks[1].bytes[0], first[0]);
    EXPECT_EQ(std::count(rec.blocks[1].bytes.begin() + 1, rec.blocks[1].bytes.end(), 0xFF), 16383);
    ASSERT_EQ(rec.progress.size(), 3u);
    const uint32_t parameterBytes = uint32_t(firmware::ParameterTextOf(layout).size() + 12);
    EXPECT_EQ(rec.progress[0].written, 16384u);
    EXPECT_EQ(rec.progress[1].written, 16385u);
    EXPECT_EQ(rec.progress[1].total, 16385u + parameterBytes);  // userdata does not count
    EXPECT_EQ(rec.progress[0].partition, "system");
    // The empty misc sends nothing but is the partition the writer passed through.
    EXPECT_EQ(rec.progress[2].partition, "parameter");
    EXPECT_EQ(writer.CurrentPartition, "parameter");
}

// The image may change between the check and the write: what is not there any more
// ends the write; no block is ever sent with fill in place of missing data.
TEST(ImageWriter, ImageCutWhileWritingEndsTheWriteWithoutFiller) {
    TempDir dir;
    FImageLayout layout;
    layout.parts = {{"parameter", 0, 0, {}, {}}, {"kernel", 0x1000, 40000, {}, {}}};
    ASSERT_TRUE(firmware::WriteImageFile(dir / "t.img", layout));
    const std::vector<Sent> expected = ExpectedBlocks(layout);
    const FImageCheck check = CheckImage(dir / "t.img");
    ASSERT_TRUE(check.Ok()) << check.Describe();
    const off_t kernelStart = off_t(check.plan.steps[1].filePosition);
    // A first partition at 0x1000 leaves room for eight parameter copies.
    ASSERT_EQ(check.plan.parameterLbas.size(), 8u);
    Recorder rec;
    rec.afterBlock = [&] {
        // Once the first kernel block is out, the file keeps only 100 bytes of the second.
        if (rec.blocks.size() == 9) {
            ASSERT_EQ(::truncate((dir / "t.img").c_str(), kernelStart + 16384 + 100), 0);
        }
    };
    TImageWriter writer;
    const FWriteResult result = rec.Run(dir / "t.img", writer);
    EXPECT_EQ(result.code, WriteImageResult::ReadFailed);
    EXPECT_EQ(result.partition, "kernel");
    EXPECT_EQ(result.lba, 0x1000u + 32);
    EXPECT_NE(result.Describe().find("LBA 0x00001020"), std::string::npos) << result.Describe();
    ASSERT_EQ(rec.blocks.size(), 9u);
    for (size_t i = 0; i < rec.blocks.size(); ++i)
        EXPECT_TRUE(rec.blocks[i].bytes == expected[i].bytes) << i;
}

// The bytes sent are the bytes checked: an image rewritten in place after its check
// (same size, other content) fails the write instead of passing for the checked one.
TEST(ImageWriter, AnImageChangedAfterItsCheckFailsTheWrite) {
    TempDir dir;
    FImageLayout layout = firmware::StandardLayout(100000);
    ASSERT_TRUE(firmware::WriteImageFile(dir / "c.img", layout));
    TImageFile file(dir / "c.img");
    const FImageCheck check = CheckImage(file);
    ASSERT_TRUE(check.Ok()) << check.Describe();
    Recorder rec;
    bool changed = false;
    TImageWriter writer;
    const FWriteResult result = writer.WriteImage(
        file, check,
        FBlockDevice{
            [&](uint32_t lba, const uint8_t* block) {
                rec.blocks.push_back({lba, std::vector<uint8_t>(block, block + kBlockSize)});
                if (!changed) {
                    changed = true;
                    std::FILE* f = std::fopen((dir / "c.img").c_str(), "r+b");
                    std::fseek(f, long(check.fileSize - 100), SEEK_SET);
                    std::fputc('!', f);
                    std::fclose(f);
                }
                return LoaderReply::Passed;
            },
            {}});
    EXPECT_EQ(result.code, WriteImageResult::ReadFailed);
    EXPECT_NE(result.detail.find("changed"), std::string::npos) << result.Describe();
}

FPartLayout& Part(FImageLayout& layout, const std::string& name) {
    for (FPartLayout& part : layout.parts) {
        if (part.name == name) return part;
    }
    ADD_FAILURE() << "no part " << name;
    return layout.parts[0];
}

TEST(ImageWriter, BrokenImagesSendNothing) {
    struct Case {
        const char* what;
        std::function<void(FImageLayout&)> breakIt;
        WriteImageResult expected;
    };
    const Case cases[] = {
        {"zero magic", [](FImageLayout& s) { s.magic = 0; }, WriteImageResult::NotAnImage},
        {"zero table tag", [](FImageLayout& s) { s.tableTag = 0; }, WriteImageResult::NotAnImage},
        {"table position past the file",
         [](FImageLayout& s) { s.declaredTablePosition = 0x7FFFFFF0; }, WriteImageResult::Refused},
        {"file shorter than its header", [](FImageLayout& s) { s.truncateAt = 20; },
         WriteImageResult::Refused},
        {"file cut before the first entry", [](FImageLayout& s) { s.truncateAt = 512 + 100; },
         WriteImageResult::Refused},
        {"parameter entry larger than a block",
         [](FImageLayout& s) { Part(s, "parameter").declaredSize = 16385; },
         WriteImageResult::Refused},
        {"position wrapping 32 bits",
         [](FImageLayout& s) { Part(s, "kernel").declaredPosition = 0xFFFFFF00; },
         WriteImageResult::Refused},
        {"a damaged update image checksum", [](FImageLayout& s) { s.badTableCrc = true; },
         WriteImageResult::Refused},
        {"only skipped partitions",
         [](FImageLayout& s) {
             s.parts = {{"userdata", 0, 100, {}, {}}};
         },
         WriteImageResult::Refused},
        {"positions past the file",
         [](FImageLayout& s) {
             s.parts = {{"parameter", 0, 0, {}, 0x10000000}, {"boot", 0x400, 100, {}, 0x10000000}};
         },
         WriteImageResult::Refused},
    };
    for (const Case& c : cases) {
        TempDir dir;
        FImageLayout layout = firmware::StandardLayout(50000);
        c.breakIt(layout);
        ASSERT_TRUE(firmware::WriteImageFile(dir / "b.img", layout)) << c.what;
        Recorder rec;
        EXPECT_EQ(rec.Run(dir / "b.img"), c.expected) << c.what;
        EXPECT_TRUE(rec.blocks.empty()) << c.what;
        EXPECT_TRUE(rec.progress.empty()) << c.what;
        EXPECT_FALSE(CheckImage(dir / "b.img").Ok()) << c.what;
    }
    Recorder rec;
    EXPECT_EQ(rec.Run("/nonexistent/x.img"), WriteImageResult::CannotOpen);
}

TEST(ImageWriter, StopsAtTheFirstBlockTheDeviceDoesNotConfirm) {
    TempDir dir;
    ASSERT_TRUE(firmware::WriteImageFile(dir / "a.img", firmware::StandardLayout(100000)));
    const std::vector<Sent> expected = ExpectedBlocks(firmware::StandardLayout(100000));
    struct Case {
        LoaderReply reply;
        WriteImageResult expected;
    };
    for (const Case& c : {Case{LoaderReply::Failed, WriteImageResult::WriteRefused},
                          Case{LoaderReply::NoAnswer, WriteImageResult::WriteFailed}}) {
        Recorder rec;
        rec.failAt = 15;
        rec.failReply = c.reply;
        TImageWriter writer;
        const FWriteResult result = rec.Run(dir / "a.img", writer);
        EXPECT_EQ(result.code, c.expected);
        EXPECT_EQ(rec.blocks.size(), 14u);
        EXPECT_EQ(writer.BlocksWritten(), 14u);
        // The 15th block: parameter (12 copies), kernel (3 blocks of 40012 bytes): kernel's
        // third.
        EXPECT_EQ(result.partition, "kernel");
        EXPECT_EQ(result.lba, expected[14].lba);
    }
}

TEST(ImageWriter, HonoursAStopBetweenBlocks) {
    TempDir dir;
    ASSERT_TRUE(firmware::WriteImageFile(dir / "a.img", firmware::StandardLayout(100000)));
    std::stop_source stop;
    Recorder rec;
    TImageWriter writer;
    writer.OnWriteProgress = nullptr;
    size_t sent = 0;
    FWriteResult result = writer.WriteImage(
        dir / "a.img",
        [&](uint32_t, const uint8_t*) {
            if (++sent == 3) stop.request_stop();
            return LoaderReply::Passed;
        },
        stop.get_token());
    EXPECT_EQ(result.code, WriteImageResult::Stopped);
    EXPECT_EQ(sent, 3u);
}

// Garbage in the headers (sizes, positions, names without NUL, files cut anywhere) must
// never make the writer read or write past a buffer (run under a sanitizer to see it)
// nor send anything but whole blocks inside 32-bit addresses.
TEST(ImageWriter, SurvivesScrambledHeaders) {
    TempDir dir;
    ASSERT_TRUE(firmware::WriteImageFile(dir / "good.img", firmware::StandardLayout(40000)));
    std::vector<uint8_t> good = testing::ReadBytes(dir / "good.img");
    const size_t table = ReadLe32(good.data() + 0x21);
    std::mt19937 random(20121212);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes = good;
        int flips = 1 + int(random() % 24);
        for (int i = 0; i < flips; ++i) {
            // Mostly the headers, where the numbers live.
            size_t at = random() % 4 == 0 ? random() % kImageHeaderSize
                        : random() % 4    ? table + random() % kTableHeaderSize
                                          : random() % bytes.size();
            bytes[at] = uint8_t(random() % 3 == 0 ? 0xFF : random());
        }
        if (random() % 3 == 0) bytes.resize(random() % bytes.size());
        // A hostile image carries a checksum that matches what it says.
        if (bytes.size() >= table + 8) {
            const uint64_t length = ReadLe32(bytes.data() + table + 4);
            if (table + length + 4 <= bytes.size())
                WriteLe32(bytes.data() + table + length, Crc32(bytes.data() + table, length));
        }
        testing::WriteBytes(dir / "x.img", std::string(bytes.begin(), bytes.end()));
        // Count blocks without keeping them; a scrambled size may promise gigabytes.
        uint64_t blocks = 0;
        uint32_t lastWritten = 0, lastTotal = 0;
        TImageWriter writer;
        writer.OnWriteProgress = [&](uint32_t total, const std::string&, uint32_t written) {
            lastTotal = total;
            lastWritten = written;
        };
        WriteImageResult result =
            writer
                .WriteImage(dir / "x.img",
                            [&](uint32_t lba, const uint8_t* block) {
                                EXPECT_LE(uint64_t(lba) + kSectorsPerBlock, uint64_t(1) << 32)
                                    << "round " << round;
                                // The whole block must be readable (a sanitizer checks the two
                                // ends).
                                volatile uint8_t ends = uint8_t(block[0] ^ block[kBlockSize - 1]);
                                (void)ends;
                                return ++blocks < 64 ? LoaderReply::Passed : LoaderReply::NoAnswer;
                            })
                .code;
        if (result != WriteImageResult::Done && result != WriteImageResult::WriteFailed) {
            EXPECT_EQ(blocks, 0u) << "round " << round;
        }
        EXPECT_LE(lastWritten, lastTotal) << "round " << round;
    }
}

}  // namespace
}  // namespace slabkit
