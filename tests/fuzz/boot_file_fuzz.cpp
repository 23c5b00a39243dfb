// A loader file (RKBOOT) as a package carries it: the parser, the revive's refusal, and
// the boot ROM's framing of every entry it would send. A file the parser accepts has every
// entry's data inside it; an entry framed for the boot ROM comes back whole, its CRC
// matching, in transfers of at most 4096 bytes the last of which is short.
#include <cstdint>
#include <optional>
#include <vector>

#include "device/boot_rom_protocol.h"
#include "flash/boot_file.h"
#include "flash/crc32.h"
#include "flash/loader_push.h"
#include "foundation/byte_order.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte says whether the file keeps its own checksum or gets a matching one,
    // so that the tables behind the checksum are reached.
    if (size < 1) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1) != 0 && bytes.size() >= 4)
        WriteLe32(&bytes[bytes.size() - 4], Crc32(bytes.data(), bytes.size() - 4));

    const FBootFile file = ParseBootFile(bytes);
    (void)BootErrorText(file.error);
    const std::optional<FReviveRefusal> refusal = ReviveRefusal(file, 0x50);
    if (!file.Ok()) {
        FUZZ_CHECK(refusal.has_value());
        return 0;
    }
    FUZZ_CHECK(file.bytes.size() >= kBootHeaderSize + 4);
    const size_t end = file.bytes.size() - 4;
    for (const std::vector<FBootEntry>* table : {&file.ddr, &file.usb, &file.loader}) {
        for (const FBootEntry& entry : *table) {
            FUZZ_CHECK(uint64_t(entry.offset) + entry.size <= end);
        }
    }
    if (!refusal) FUZZ_CHECK(!file.ddr.empty() && !file.usb.empty());

    for (const std::vector<FBootEntry>* table : {&file.ddr, &file.usb}) {
        for (const FBootEntry& entry : *table) {
            const std::vector<std::vector<uint8_t>> transfers =
                BootRomTransfers(file.Data(entry), entry.size);
            FUZZ_CHECK(!transfers.empty());
            for (const std::vector<uint8_t>& transfer : transfers)
                FUZZ_CHECK(transfer.size() <= kBootRomTransferSize);
            FUZZ_CHECK(transfers.back().size() < kBootRomTransferSize);
            const FBootRomEntry read = ReadBootRomEntry(transfers);
            FUZZ_CHECK(read.CrcMatches());
            FUZZ_CHECK(read.data.size() >= entry.size && read.data.size() <= entry.size + 1);
            FUZZ_CHECK(std::equal(read.data.begin(), read.data.begin() + long(entry.size),
                                  file.Data(entry)));
        }
    }
    return 0;
}
