/*
 * Simulates a boot ROM receiving loader entries over control transfers. ControlOut collects one
 * entry's transfers per wIndex. EndEntry checks the finished entry's CRC, and after a good DRAM
 * entry a good loader entry switches the folder's mode to loader. DRAM readiness lives in a file,
 * so it survives across processes.
 */
#include "device/sim_boot_rom.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "device/boot_rom_protocol.h"
#include "device/sim_state.h"

namespace slabkit::sim {

namespace {

// Opens, appends and closes for every line. O_APPEND with a single write puts each line at the
// current end of the file even when several processes write. A file that cannot be opened drops
// the line.
void AppendLine(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        // The log is for the tests that read it; a full disk shows there.
    }
    ::close(fd);
}

uint32_t ZlibCrc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Computes the reflected CRC-32 bit by bit. 0u - (crc & 1u) is all ones when the low bit
        // is set and zero otherwise, so the polynomial is XORed in only then. Empty input gives
        // ~0xFFFFFFFF, which is 0.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The DRAM set-up outlives the program that sent it (the tablet keeps it until it leaves
// mask ROM), so it is kept in the state folder, not in the process.
std::string DramPath(const std::string& folder) { return folder + "/bootrom.state"; }
bool DramReady(const std::string& folder) { return std::ifstream(DramPath(folder)).good(); }
void SetDramReady(const std::string& folder, bool ready) {
    if (ready)
        std::ofstream(DramPath(folder), std::ios::trunc) << "dram_ready\n";
    else
        std::remove(DramPath(folder).c_str());
}

std::string Hex(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

SimBootRom::SimBootRom(std::string folder) : folder_(std::move(folder)) {}

SimBootRom::Answer SimBootRom::ControlOut(uint8_t requestType, uint8_t request, uint16_t value,
                                          uint16_t index, const uint8_t* data, size_t size) {
    std::lock_guard lock(mutex_);
    // Leaving mask ROM ends any entry in progress and forgets the DRAM set-up, so a later return
    // to mask ROM starts from nothing.
    if (ReadMode(folder_) != TabletMode::MaskRom) {
        index_ = 0;
        transfers_.clear();
        SetDramReady(folder_, false);
        return Answer::NoDevice;
    }
    const bool download =
        requestType == kBootRomRequestType && request == kBootRomRequest && value == 0 &&
        (index == kBootRomDdrIndex || index == kBootRomLoaderIndex) && size <= kBootRomTransferSize;
    if (!download) {
        Log("STALL " + Hex("0x%02X", requestType) + " " + Hex("0x%02X", request) + " " +
            Hex("0x%04X", index) + " " + std::to_string(size));
        return Answer::Stall;
    }
    if (index != index_) {
        // Another request before the entry ended: what came of it is dropped.
        if (index_ != 0) Log("ENTRY " + Hex("0x%04X", index_) + " INCOMPLETE");
        index_ = index;
        transfers_.clear();
    }
    std::vector<uint8_t> transfer(data, data + size);
    // Alters only the first transfer of an entry, and only the low bit of its first byte, so the
    // entry's CRC no longer matches.
    if (transfers_.empty() && !transfer.empty() && ReadUsbSettings(folder_).bootRomCorrupt == index)
        transfer[0] ^= 0x01;
    transfers_.push_back(std::move(transfer));
    // A transfer shorter than kBootRomTransferSize ends the entry. An entry whose length is an
    // exact multiple of that size therefore needs a final zero-length transfer.
    if (size < kBootRomTransferSize) EndEntry();
    return Answer::Taken;
}

void SimBootRom::EndEntry() {
    const FBootRomEntry entry = ReadBootRomEntry(transfers_);
    const uint16_t index = index_;
    // The entry is cleared before the checks, so whatever the outcome, the next transfer starts a
    // new entry.
    index_ = 0;
    transfers_.clear();
    std::string line = "ENTRY " + Hex("0x%04X", index) + " " + std::to_string(entry.data.size());
    if (!entry.CrcMatches()) {
        Log(line + " CRC_BAD sent=" + Hex("0x%04X", entry.sentCrc) +
            " computed=" + Hex("0x%04X", entry.computedCrc));
        return;
    }
    Log(line + " CRC_OK");
    if (index == kBootRomDdrIndex) {
        SetDramReady(folder_, true);
        return;
    }
    // A good loader entry runs only after a good DRAM entry. Starting the loader uses up the DRAM
    // set-up and switches the mode, so later transfers get NoDevice.
    if (!DramReady(folder_)) {
        Log("NO_DRAM");
        return;
    }
    Log("LOADER_STARTED");
    SetDramReady(folder_, false);
    WriteMode(folder_, TabletMode::Loader);
}

void SimBootRom::Log(const std::string& line) { AppendLine(BootRomLogPath(folder_), line); }

void LogControlTransfer(const std::string& folder, uint8_t requestType, uint8_t request,
                        uint16_t value, uint16_t index, const uint8_t* data, uint16_t length) {
    char line[128];
    std::snprintf(line, sizeof line, "0x%02X 0x%02X 0x%04X 0x%04X %u ", requestType, request, value,
                  index, length);
    std::string text = line;
    // Bit 7 of bmRequestType is the USB direction bit. When it is set the transfer goes from
    // device to host and has no outgoing data to checksum.
    if ((requestType & 0x80) != 0) {
        text += "in";
    } else {
        std::snprintf(line, sizeof line, "crc32=0x%08X",
                      ZlibCrc32(data, data == nullptr ? 0 : length));
        text += line;
    }
    AppendLine(folder + "/control.log", text);
}

std::string BootRomLogPath(const std::string& folder) { return folder + "/bootrom.log"; }

}  // namespace slabkit::sim
