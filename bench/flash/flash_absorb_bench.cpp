// The peer of the flash benchmarks: a raw 16 KiB writer. It hands the simulated loader
// the same blocks a flash of IMAGE sends (CBW, 16 KiB of data, status per block),
// straight on its connection, with no pre-flash check, format, waits or image writer in
// between; only the partition table is read, to know where the blocks go.
//
//   flash_absorb_bench IMAGE STATE_FOLDER     (the tablet must be in loader mode)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "device/loader/loader_protocol.h"
#include "device/usb_bus.h"
#include "flash/image_check.h"

using namespace slabkit;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: flash_absorb_bench IMAGE STATE_FOLDER\n");
        return 2;
    }
    const FImageCheck check = CheckImage(argv[1], {.verifyDigests = false});
    if (!check.Ok()) {
        std::fprintf(stderr, "not a writable image: %s\n", check.Describe().c_str());
        return 1;
    }
    const FImagePlan& plan = check.plan;
    std::unique_ptr<UsbBus> bus = MakeSimulatedUsbBus(argv[2]);
    std::vector<UsbBusDevice> devices = bus->Enumerate();
    if (devices.empty()) return 1;
    std::unique_ptr<UsbConnection> connection = bus->Open(devices.back().path);
    if (!connection) {
        std::fprintf(stderr, "the simulated loader cannot be opened\n");
        return 1;
    }
    int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    std::array<uint8_t, kBlockSize> block;
    std::array<uint8_t, kCswSize> status;
    uint64_t blocks = 0;
    auto send = [&](uint32_t lba) {
        Cbw cbw = BuildCbw(kOpWriteSectors, uint32_t(blocks), lba, kBlockSectors);
        bool ok = connection->BulkOut(cbw.data(), cbw.size(), 1000).status == UsbIoStatus::Ok &&
                  connection->BulkOut(block.data(), block.size(), 1000).status == UsbIoStatus::Ok &&
                  connection->BulkIn(status.data(), status.size(), 1000).status == UsbIoStatus::Ok;
        ++blocks;
        return ok;
    };
    for (const FWriteStep& step : plan.steps) {
        if (step.parameter) {
            block.fill(0);
            if (::pread(fd, block.data(), step.byteCount, off_t(step.filePosition)) < 0) return 1;
            for (uint32_t lba : plan.parameterLbas) {
                if (!send(lba)) return 1;
            }
            continue;
        }
        uint32_t lba = step.lba;
        for (uint64_t done = 0; done < step.byteCount; done += kBlockSize, lba += kBlockSectors) {
            size_t n = std::min<uint64_t>(kBlockSize, step.byteCount - done);
            if (n < kBlockSize)
                std::fill(block.begin() + long(n), block.end(), 0xFF);  // a partition's tail
            if (::pread(fd, block.data(), n, off_t(step.filePosition + done)) < 0) return 1;
            if (!send(lba)) return 1;
        }
    }
    ::close(fd);
    std::printf("%llu blocks absorbed\n", static_cast<unsigned long long>(blocks));
    return 0;
}
