// The simulated tablet's boot ROM (mode `maskrom`): it answers no bulk command, and takes
// the loader file's two entries as vendor control requests on endpoint 0, as the real
// one does (device/boot_rom_protocol.h): bmRequestType 0x40, bRequest 0x0C,
// wIndex 0x471 (DRAM set-up) or 0x472 (USB loader), at most 4096 bytes a transfer, an
// entry ended by a shorter transfer and checked against the CRC-16 in its last two bytes.
//   - a 0x471 entry whose CRC matches sets the DRAM up;
//   - a 0x472 entry whose CRC matches, after that, starts the loader: the tablet leaves
//     the bus and comes back as its loader (`mode` becomes `loader`);
//   - an entry whose CRC does not match is not run: the tablet stays in mask ROM, and
//     so does a 0x472 entry sent before any good 0x471 one;
//   - any other request, or a transfer over 4096 bytes, is stalled.
// Every entry is logged, one line each, in the state folder's bootrom.log:
//   ENTRY 0x0471 <bytes> CRC_OK
//   ENTRY 0x0472 <bytes> CRC_BAD sent=0x1234 computed=0x5678
// then, for a 0x472 entry with a good CRC, LOADER_STARTED or NO_DRAM (no good 0x471 entry
// came first); a stalled request is `STALL <bmRequestType> <bRequest> <wIndex> <wLength>`.
// The `usb` setting `bootrom_corrupt=0x471` (or 0x472) changes one byte of that entry's
// first transfer on its way in, as a bad cable would: its CRC does not match.
// A DRAM set-up outlives the program that sent it, as on the tablet: it is kept in the
// state folder's `bootrom.state` until the loader starts or the tablet leaves mask ROM.
//
// LogControlTransfer writes the state folder's control.log (docs/simulator.md), one line
// per control transfer a program sent the simulated bus, in process or through the libusb
// stand-in alike, so that the transfers of two programs can be compared line by line.
//
// Thread rules: all members are safe to call from any thread; an entry being received
// lives in the process that sends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace slabkit::sim {

class SimBootRom {
  public:
    enum class Answer {
        Taken,     // the transfer went through
        Stall,     // the boot ROM refuses the request
        NoDevice,  // the tablet is not in mask ROM any more
    };

    explicit SimBootRom(std::string folder);
    SimBootRom(const SimBootRom&) = delete;
    SimBootRom& operator=(const SimBootRom&) = delete;

    // One control transfer from the host to the device, with `size` bytes of data.
    Answer ControlOut(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                      const uint8_t* data, size_t size);

  private:
    void EndEntry();
    void Log(const std::string& line);

    const std::string folder_;
    std::mutex mutex_;
    uint16_t index_ = 0;  // the request whose entry is coming in; 0: none
    std::vector<std::vector<uint8_t>> transfers_;
};

// Appends the control.log line of one control transfer: "0x40 0x0C 0x0000 0x0471 4096
// crc32=0xC71C0011" (host to device, the zlib CRC-32 of the data) or "... in" (device to
// host).
void LogControlTransfer(const std::string& folder, uint8_t requestType, uint8_t request,
                        uint16_t value, uint16_t index, const uint8_t* data, uint16_t length);

std::string BootRomLogPath(const std::string& folder);

}  // namespace slabkit::sim
