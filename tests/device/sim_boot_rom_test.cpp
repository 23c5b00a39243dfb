// The simulated boot ROM through the in-process simulated bus and the loader transport:
// it takes the two entries as control requests, checks their CRC, logs them, and brings
// the loader up only after a good 0x471 and a good 0x472 entry.
#include "device/sim_boot_rom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/boot_rom_protocol.h"
#include "device/loader/usb_lib.h"
#include "device/sim_folder.h"
#include "device/usb_bus.h"

namespace slabkit {
namespace {

using testing::CountingSleeper;
using testing::SimFolder;

std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 31 + seed);
    return bytes;
}

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

class SimulatedBootRom : public ::testing::Test {
  protected:
    SimulatedBootRom() { folder.SetMode("maskrom"); }

    LoaderReply Send(uint16_t request, const std::vector<uint8_t>& data) {
        return usb.SendBootRomEntry(usb.GetMaskRomPath(), request, data.data(), data.size());
    }

    SimFolder folder;
    std::unique_ptr<UsbBus> bus = MakeSimulatedUsbBus(folder.Path());
    CountingSleeper sleeper;
    TUSBLib usb{*bus, sleeper};
};

TEST_F(SimulatedBootRom, TheTwoEntriesWithGoodCrcsBringTheLoaderUp) {
    ASSERT_FALSE(usb.GetMaskRomPath().empty());
    EXPECT_TRUE(usb.GetDevicePath().empty());
    const std::vector<uint8_t> ddr = Bytes(6144, 1), plug = Bytes(8192, 2);

    ASSERT_EQ(Send(kBootRomDdrIndex, ddr), LoaderReply::Passed);
    EXPECT_EQ(folder.Read("mode"), "maskrom\n");
    ASSERT_EQ(Send(kBootRomLoaderIndex, plug), LoaderReply::Passed);

    EXPECT_EQ(folder.Read("bootrom.log"),
              "ENTRY 0x0471 6144 CRC_OK\nENTRY 0x0472 8192 CRC_OK\nLOADER_STARTED\n");
    EXPECT_EQ(folder.Read("mode"), "loader\n");
    EXPECT_TRUE(usb.GetMaskRomPath().empty());
    const std::string loader = usb.GetDevicePath();
    ASSERT_FALSE(loader.empty());
    EXPECT_TRUE(usb.TestUnitReady(loader));

    // Every transfer is in control.log, as the libusb stand-in writes it: 4096 + 2050
    // bytes for the first entry, two full transfers and the CRC alone for the second.
    const std::string log = folder.Read("control.log");
    ASSERT_EQ(Lines(log), 5u) << log;
    EXPECT_EQ(log.rfind("0x40 0x0C 0x0000 0x0471 4096 crc32=0x", 0), 0u) << log;
    EXPECT_NE(log.find("\n0x40 0x0C 0x0000 0x0471 2050 crc32=0x"), std::string::npos) << log;
    EXPECT_NE(log.find("\n0x40 0x0C 0x0000 0x0472 2 crc32=0x"), std::string::npos) << log;
}

TEST_F(SimulatedBootRom, AWrongCrcLeavesTheTabletInMaskRom) {
    const std::string path = usb.GetMaskRomPath();
    UsbBus::Lease lease(*bus, path);
    UsbConnection* connection = lease.Connection();
    ASSERT_NE(connection, nullptr);
    // 100 bytes and a CRC one off.
    std::vector<uint8_t> data = Bytes(100, 3);
    const uint16_t crc = BootRomCrc16(data.data(), data.size()) ^ 1;
    data.push_back(uint8_t(crc >> 8));
    data.push_back(uint8_t(crc));
    ASSERT_EQ(connection->ControlOut(0x40, 0x0C, 0, 0x471, data.data(), data.size(), 1000).status,
              UsbIoStatus::Ok);
    EXPECT_NE(folder.Read("bootrom.log").find("ENTRY 0x0471 100 CRC_BAD sent=0x"),
              std::string::npos)
        << folder.Read("bootrom.log");

    // Without a good 0x471 entry, a good 0x472 one does not start: no DRAM to run in.
    const std::vector<uint8_t> plug = Bytes(5000, 4);
    const std::vector<std::vector<uint8_t>> transfers = BootRomTransfers(plug.data(), plug.size());
    for (const std::vector<uint8_t>& t : transfers) {
        ASSERT_EQ(connection->ControlOut(0x40, 0x0C, 0, 0x472, t.data(), t.size(), 1000).status,
                  UsbIoStatus::Ok);
    }
    EXPECT_NE(folder.Read("bootrom.log").find("ENTRY 0x0472 5000 CRC_OK\nNO_DRAM\n"),
              std::string::npos)
        << folder.Read("bootrom.log");
    EXPECT_EQ(folder.Read("mode"), "maskrom\n");
    EXPECT_TRUE(usb.GetDevicePath().empty());
}

TEST_F(SimulatedBootRom, AByteChangedOnTheWayFailsTheCrcOfThatEntry) {
    folder.Write("usb", "bootrom_corrupt=0x472\n");
    ASSERT_EQ(Send(kBootRomDdrIndex, Bytes(6144, 1)), LoaderReply::Passed);
    // The transfers all go through: the boot ROM tells nothing of its check.
    ASSERT_EQ(Send(kBootRomLoaderIndex, Bytes(8192, 2)), LoaderReply::Passed);
    const std::string log = folder.Read("bootrom.log");
    EXPECT_NE(log.find("ENTRY 0x0471 6144 CRC_OK\nENTRY 0x0472 8192 CRC_BAD"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("LOADER_STARTED"), std::string::npos) << log;
    EXPECT_EQ(folder.Read("mode"), "maskrom\n");
}

TEST_F(SimulatedBootRom, OtherRequestsAreStalledAndALoaderTakesNone) {
    const std::string path = usb.GetMaskRomPath();
    {
        UsbBus::Lease lease(*bus, path);
        const uint8_t byte = 0;
        const UsbIoResult other =
            lease.Connection()->ControlOut(0x40, 0x0D, 0, 0x471, &byte, 1, 1000);
        EXPECT_EQ(other.status, UsbIoStatus::Error);
        const std::vector<uint8_t> large(4097, 0);
        EXPECT_EQ(lease.Connection()
                      ->ControlOut(0x40, 0x0C, 0, 0x472, large.data(), large.size(), 1000)
                      .status,
                  UsbIoStatus::Error);
    }
    EXPECT_EQ(folder.Read("bootrom.log"),
              "STALL 0x40 0x0D 0x0471 1\nSTALL 0x40 0x0C 0x0472 4097\n");

    // A running loader takes no boot ROM request either.
    folder.SetMode("loader");
    EXPECT_TRUE(usb.GetMaskRomPath().empty());
    EXPECT_EQ(usb.SendBootRomEntry(path, kBootRomDdrIndex, nullptr, 0), LoaderReply::Failed);
}

TEST_F(SimulatedBootRom, ATabletPulledOutBetweenTheEntriesIsDisconnected) {
    const std::string path = usb.GetMaskRomPath();
    ASSERT_EQ(Send(kBootRomDdrIndex, Bytes(6144, 1)), LoaderReply::Passed);
    folder.SetMode("absent");
    const std::vector<uint8_t> plug = Bytes(8192, 2);
    EXPECT_EQ(usb.SendBootRomEntry(path, kBootRomLoaderIndex, plug.data(), plug.size()),
              LoaderReply::Disconnected);
    EXPECT_NE(TUSBLib::LastTransferError().find("request 0x00000472"), std::string::npos)
        << TUSBLib::LastTransferError();
}

}  // namespace
}  // namespace slabkit
