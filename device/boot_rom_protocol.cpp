/*
 * Builds the boot ROM's transfer stream for one entry, reads such a stream back, and scrambles
 * entry bytes. BootRomTransfers copies the entry, pads it when needed, appends its BootRomCrc16
 * high byte first and cuts it into transfers. ReadBootRomEntry joins the transfers, drops the
 * ending filler and splits the CRC off to compare. The CRC table is built at compile time and read
 * by every call.
 */
#include "device/boot_rom_protocol.h"

#include <algorithm>
#include <array>
#include <utility>

namespace slabkit {

namespace {

constexpr uint16_t kCrc16Generator = 0x1021;

// The RC4 key of the public tools and the vendor's packers.
constexpr std::array<uint8_t, 16> kScrambleKey = {124, 78, 3,   4,  85, 5,  9,  7,
                                                  45,  44, 123, 56, 23, 13, 23, 17};

// Each entry is the byte shifted into the register's top, run through eight shift-and-xor steps.
// For byte 1, 0x0100 reaches 0x8000 after seven shifts, and the eighth leaves 0x1021.
constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t crc = uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint16_t((crc & 0x8000) != 0 ? (crc << 1) ^ kCrc16Generator : crc << 1);
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

}  // namespace

uint16_t BootRomCrc16(const uint8_t* data, size_t size, uint16_t crc) {
    // This is the table form of the bitwise loop. The register's top byte, xored with the next
    // data byte, picks the entry that stands for eight shifts.
    for (size_t i = 0; i < size; ++i)
        crc = uint16_t((crc << 8) ^ kCrc16Table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

std::vector<std::vector<uint8_t>> BootRomTransfers(const uint8_t* data, size_t size) {
    std::vector<uint8_t> stream(data, data + size);
    const size_t tail = size % kBootRomTransferSize;
    // Size 4095 gives tail 4095, so a zero is appended and the CRC brings the stream to 4098
    // bytes, sent as 4096 and 2. Size 4094 gets no pad: its 4096 bytes fill one transfer and the
    // filler below follows.
    if (tail == kBootRomTransferSize - 1) stream.push_back(0);
    const uint16_t crc = BootRomCrc16(stream.data(), stream.size());
    stream.push_back(uint8_t(crc >> 8));
    stream.push_back(uint8_t(crc & 0xFF));

    std::vector<std::vector<uint8_t>> transfers;
    for (size_t at = 0; at < stream.size(); at += kBootRomTransferSize) {
        const size_t count = std::min(kBootRomTransferSize, stream.size() - at);
        transfers.emplace_back(stream.begin() + long(at), stream.begin() + long(at + count));
    }
    // Data and CRC ended on a transfer boundary: a short transfer must still end the entry.
    if (transfers.back().size() == kBootRomTransferSize) transfers.push_back({0});
    return transfers;
}

FBootRomEntry ReadBootRomEntry(const std::vector<std::vector<uint8_t>>& transfers) {
    FBootRomEntry entry;
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < transfers.size(); ++i) {
        // A lone byte after a full transfer only ends the entry.
        const bool filler = i + 1 == transfers.size() && i > 0 && transfers[i].size() == 1 &&
                            transfers[i - 1].size() == kBootRomTransferSize;
        if (!filler) stream.insert(stream.end(), transfers[i].begin(), transfers[i].end());
    }
    // Fewer than two bytes cannot hold a CRC, so the entry stays incomplete and CrcMatches is
    // false. No transfers at all also lands here, with empty data.
    if (stream.size() < 2) {
        entry.data = std::move(stream);
        return entry;
    }
    entry.complete = true;
    entry.sentCrc = uint16_t(stream[stream.size() - 2] << 8 | stream[stream.size() - 1]);
    stream.resize(stream.size() - 2);
    entry.computedCrc = BootRomCrc16(stream.data(), stream.size());
    entry.data = std::move(stream);
    return entry;
}

void BootRomScramble(uint8_t* data, size_t size) {
    std::array<uint8_t, 256> state{};
    for (size_t i = 0; i < state.size(); ++i) state[i] = uint8_t(i);
    uint8_t j = 0;
    // In the key schedule, j wraps through uint8_t, so every swap index stays inside the 256-entry
    // state.
    for (size_t i = 0; i < state.size(); ++i) {
        j = uint8_t(j + state[i] + kScrambleKey[i % kScrambleKey.size()]);
        std::swap(state[i], state[j]);
    }
    uint8_t x = 0;
    j = 0;
    for (size_t n = 0; n < size; ++n) {
        x = uint8_t(x + 1);
        j = uint8_t(j + state[x]);
        std::swap(state[x], state[j]);
        data[n] ^= state[uint8_t(state[x] + state[j])];
    }
}

}  // namespace slabkit
