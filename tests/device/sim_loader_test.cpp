// The simulated loader byte for byte, driven through its own interface (no transport):
// what it answers to test unit ready around a format, how it acknowledges writes, and
// read chip info. The expected bytes are the real loader's, written out by hand.
#include "device/sim_loader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/sim_folder.h"
#include "device/sim_state.h"

namespace slabkit {
namespace {

using sim::SimLoader;
using sim::UsbSettings;
using testing::SimFolder;
using Bytes = std::vector<uint8_t>;

// A command block wrapper: tag 0x0A0B, flags and command block length as the loader
// expects them, LBA big-endian in bytes 17-20, sector count big-endian in bytes 22-23.
Bytes Command(uint8_t opcode, uint8_t subCode = 0, uint32_t lba = 0, uint16_t sectors = 0) {
    const bool in = opcode == 0x00 || opcode == 0x14 || opcode == 0x1A || opcode == 0x1B;
    const bool ten = opcode == 0x14 || opcode == 0x15;
    Bytes cbw = {'U',
                 'S',
                 'B',
                 'C',  // signature
                 0x0B,
                 0x0A,
                 0,
                 0,  // tag
                 0,
                 0,
                 0,
                 0,                          // data transfer length
                 uint8_t(in ? 0x80 : 0x00),  // flags
                 0,                          // logical unit
                 uint8_t(ten ? 10 : 6),      // command block length
                 opcode,
                 subCode,  // command block: opcode, sub-code,
                 uint8_t(lba >> 24),
                 uint8_t(lba >> 16),
                 uint8_t(lba >> 8),
                 uint8_t(lba),
                 0,
                 uint8_t(sectors >> 8),
                 uint8_t(sectors)};  // LBA, 0, sector count
    cbw.resize(31, 0);
    return cbw;
}

// The status wrapper for tag 0x0A0B: `residue` is bytes 8-11 as they go on the wire.
Bytes Status(uint8_t status, std::array<uint8_t, 4> residue = {}) {
    return {'U', 'S',        'B',        'S',        0x0B,       0x0A,  0,
            0,   residue[0], residue[1], residue[2], residue[3], status};
}
const Bytes kIdle = Status(0, {0x00, 0x00, 0x00, 0x06});

class SimLoaderBytes : public ::testing::Test {
  protected:
    void Send(const Bytes& bytes) { loader.Receive(bytes.data(), bytes.size(), settings); }
    // What the loader queued since the last call, transfer by transfer.
    std::vector<Bytes> Answers() {
        std::vector<Bytes> answers;
        for (Bytes next; loader.NextStatus(next);) answers.push_back(next);
        return answers;
    }
    Bytes Poll() {
        Send(Command(0x00));
        const std::vector<Bytes> answers = Answers();
        return answers.size() == 1 ? answers[0] : Bytes{};
    }
    std::vector<Bytes> Read(uint32_t lba) {
        Send(Command(0x14, 0, lba, 1));
        return Answers();
    }
    void Write(uint32_t lba, uint8_t fill) {
        Send(Command(0x15, 0, lba, 1));
        Send(Bytes(512, fill));
    }

    SimFolder folder;
    UsbSettings settings;
    SimLoader loader{folder.Path()};
};

// The format request only flags the format: the loader answers it with the erase's total
// and block 0, idle until its main loop starts the erase (which empties the storage),
// then busy with the block it has reached, then idle again.
TEST_F(SimLoaderBytes, FormatFlagsThenErasesThenIsIdle) {
    folder.Write("storage.img", std::string(4096, 'x'));
    EXPECT_EQ(Poll(), kIdle) << "no format";
    Send(Command(0x00, 0xFD));
    EXPECT_EQ(Answers(), std::vector<Bytes>{Status(1, {0x04, 0x00, 0x00, 0x00})});
    EXPECT_EQ(Poll(), kIdle) << "flagged, not started";
    EXPECT_EQ(folder.Read("storage.img").size(), 4096u) << "emptied before the erase started";
    EXPECT_EQ(Poll(), Status(1, {0x04, 0x00, 0x01, 0x55}));
    EXPECT_EQ(folder.Read("storage.img"), "");
    EXPECT_EQ(Poll(), Status(1, {0x04, 0x00, 0x02, 0xAA}));
    // A format request during the erase gets the erase's progress, like any poll.
    Send(Command(0x00, 0xFD));
    EXPECT_EQ(Answers(), std::vector<Bytes>{Status(1, {0x04, 0x00, 0x04, 0x00})});
    EXPECT_EQ(Poll(), kIdle);
    EXPECT_EQ(Poll(), kIdle);
    EXPECT_EQ(folder.Read("loader.log"),
              "TEST_UNIT_READY\nFORMAT\nTEST_UNIT_READY\nTEST_UNIT_READY\nTEST_UNIT_READY\n"
              "FORMAT\nTEST_UNIT_READY\nTEST_UNIT_READY\n");
}

// The `usb` format keys, poll by poll after the request.
TEST_F(SimLoaderBytes, FormatSettings) {
    struct Case {
        const char* what;
        int startPolls, busyPolls, stall;
        uint16_t blocks;
        std::vector<Bytes> polls;
    };
    const Case cases[] = {
        {"the erase starts at the first poll",
         0,
         2,
         0,
         0x0400,
         {Status(1, {0x04, 0x00, 0x02, 0x00}), Status(1, {0x04, 0x00, 0x04, 0x00}), kIdle}},
        {"an erase too quick to be seen busy", 2, 0, 0, 0x0400, {kIdle, kIdle, kIdle, kIdle}},
        {"one busy poll, as the benchmarks set it",
         1,
         1,
         0,
         0x0400,
         {kIdle, Status(1, {0x04, 0x00, 0x04, 0x00}), kIdle}},
        {"another total",
         0,
         4,
         0,
         0x1234,
         {Status(1, {0x12, 0x34, 0x04, 0x8D}), Status(1, {0x12, 0x34, 0x09, 0x1A}),
          Status(1, {0x12, 0x34, 0x0D, 0xA7}), Status(1, {0x12, 0x34, 0x12, 0x34}), kIdle}},
        {"stuck after its first busy poll, busy for ever",
         0,
         2,
         1,
         0x0400,
         {Status(1, {0x04, 0x00, 0x02, 0x00}), Status(1, {0x04, 0x00, 0x02, 0x00}),
          Status(1, {0x04, 0x00, 0x02, 0x00}), Status(1, {0x04, 0x00, 0x02, 0x00}),
          Status(1, {0x04, 0x00, 0x02, 0x00})}},
    };
    for (const Case& c : cases) {
        SimFolder fresh;
        SimLoader sim(fresh.Path());
        UsbSettings s;
        s.formatStartPolls = c.startPolls;
        s.formatPolls = c.busyPolls;
        s.formatStall = c.stall;
        s.formatBlocks = c.blocks;
        const Bytes request = Command(0x00, 0xFD);
        const Bytes poll = Command(0x00);
        sim.Receive(request.data(), request.size(), s);
        Bytes answer;
        ASSERT_TRUE(sim.NextStatus(answer)) << c.what;
        EXPECT_EQ(answer, Status(1, {uint8_t(c.blocks >> 8), uint8_t(c.blocks), 0, 0})) << c.what;
        for (size_t i = 0; i < c.polls.size(); ++i) {
            sim.Receive(poll.data(), poll.size(), s);
            ASSERT_TRUE(sim.NextStatus(answer)) << c.what << ", poll " << i + 1;
            EXPECT_EQ(answer, c.polls[i]) << c.what << ", poll " << i + 1;
        }
        EXPECT_FALSE(sim.NextStatus(answer)) << c.what;
    }
}

// The `usb` file spells the same settings.
TEST_F(SimLoaderBytes, FormatAndChipKeysOfTheUsbFile) {
    folder.Write("usb",
                 "format_start_polls=2\nformat_polls=0\nformat_blocks=0x2000\nformat_stall=5\n"
                 "program_fail_lba=0x40\nprogram_fail_times=0\nchip_info=0x33313042\n");
    const UsbSettings read = sim::ReadUsbSettings(folder.Path());
    EXPECT_EQ(read.formatStartPolls, 2);
    EXPECT_EQ(read.formatPolls, 0);
    EXPECT_EQ(read.formatBlocks, 0x2000);
    EXPECT_EQ(read.formatStall, 5);
    EXPECT_EQ(read.programFailLba, 0x40);
    EXPECT_EQ(read.programFailTimes, 0);
    EXPECT_EQ(read.chipInfo, 0x33313042u);
    folder.Write("usb", "");
    const UsbSettings defaults = sim::ReadUsbSettings(folder.Path());
    EXPECT_EQ(defaults.formatStartPolls, 1);
    EXPECT_EQ(defaults.formatPolls, 3);
    EXPECT_EQ(defaults.formatBlocks, 0x0400);
    EXPECT_EQ(defaults.formatStall, 0);
    EXPECT_EQ(defaults.programFailLba, -1);
    EXPECT_EQ(defaults.chipInfo, 0x32393058u);
}

// A write is acknowledged once its data is in, before it is programmed: a block that
// fails to program still answers status 0, and the storage keeps what it held.
TEST_F(SimLoaderBytes, AWriteThatFailsToProgramIsAcknowledgedAndLeavesTheOldBytes) {
    Write(0x40, 0xAA);
    EXPECT_EQ(Answers(), std::vector<Bytes>{Status(0)});
    settings.programFailLba = 0x40;
    settings.programFailTimes = 2;
    settings.corruptLba = 0x41;
    for (int time = 1; time <= 3; ++time) {
        Write(0x40, uint8_t(0x10 + time));
        EXPECT_EQ(Answers(), std::vector<Bytes>{Status(0)}) << time;
        const uint8_t held = time <= 2 ? 0xAA : 0x13;
        EXPECT_EQ(Read(0x40), (std::vector<Bytes>{Bytes(512, held), Status(0)})) << time;
    }
    // Other blocks land; the corruption fault still inverts its block's first byte.
    Write(0x41, 0x55);
    EXPECT_EQ(Answers(), std::vector<Bytes>{Status(0)});
    Bytes corrupted(512, 0x55);
    corrupted[0] = 0xAA;
    EXPECT_EQ(Read(0x41), (std::vector<Bytes>{corrupted, Status(0)}));
    // 0 fails every time.
    settings.programFailTimes = 0;
    SimLoader fresh(folder.Path());
    for (int time = 0; time < 3; ++time) {
        const Bytes command = Command(0x15, 0, 0x40, 1);
        const Bytes data(512, 0x77);
        fresh.Receive(command.data(), command.size(), settings);
        fresh.Receive(data.data(), data.size(), settings);
    }
    EXPECT_EQ(folder.ReadAt("storage.img", 0x40 * 512, 512), std::string(512, '\x13'));
}

// Read chip info: 16 bytes, the chip's name in the first four (a little-endian word),
// then a passed status; a loader that does not know the command: a failed status alone.
TEST_F(SimLoaderBytes, ReadChipInfo) {
    struct Case {
        uint32_t chipInfo;
        std::vector<Bytes> answers;
    };
    Bytes rk29 = {0x58, 0x30, 0x39, 0x32};  // "X092"
    Bytes rk31 = {0x42, 0x30, 0x31, 0x33};
    rk29.resize(16, 0);
    rk31.resize(16, 0);
    const Case cases[] = {
        {0x32393058, {rk29, Status(0)}},
        {0x33313042, {rk31, Status(0)}},
        {0, {Status(1)}},
    };
    for (const Case& c : cases) {
        settings.chipInfo = c.chipInfo;
        Send(Command(0x1B));
        EXPECT_EQ(Answers(), c.answers) << std::hex << c.chipInfo;
    }
    EXPECT_EQ(folder.Read("loader.log"), "READ_CHIP_INFO\nREAD_CHIP_INFO\nREAD_CHIP_INFO\n");
}

}  // namespace
}  // namespace slabkit
