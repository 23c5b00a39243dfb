// The simulated tablet's flash loader: it takes what the host sends on the bulk OUT
// endpoint, decodes command block wrappers as the loader does, and queues the status
// wrappers the host reads from the bulk IN endpoint. Writes land in the state folder's
// storage file (512-byte sectors, sparse).
//
//   0x00             test unit ready: a status with the command's tag
//   0x00, sub 0xFD   starts a format (the storage file is emptied); the following
//                    test-unit-ready polls answer status 1 until the configured poll,
//                    which answers status 0 with residue-high 6
//   0x15             write: LBA in command block bytes 2-5, sector count in bytes 7-8;
//                    the next count x 512 bytes are the data, then a status
//   0xFF             reset: a status, then the tablet comes back in normal mode
//
// Like a real device, a status the host does not read stays queued for the next read.
// Thread rules: all members are safe to call from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "device/sim_state.h"

namespace slabkit::sim {

class SimLoader {
public:
    explicit SimLoader(std::string folder);

    // Bytes from the host on the bulk OUT endpoint (one transfer).
    void Receive(const uint8_t* data, size_t size, const UsbSettings& settings);
    // The next queued status; false when none is waiting.
    bool NextStatus(std::vector<uint8_t>& status);
    // The tablet left its loader: what the loader held is gone.
    void PowerOff();

private:
    void Decode(const uint8_t* cbw, const UsbSettings& settings);
    void QueueStatus(uint32_t tag, uint8_t status, uint16_t residueHigh, const UsbSettings& settings);
    void FinishWrite(const UsbSettings& settings);

    const std::string folder_;
    std::mutex mutex_;
    std::deque<std::vector<uint8_t>> statuses_;
    bool formatting_ = false;
    int pollsSeen_ = 0;
    // A write command waiting for its data.
    bool writing_ = false;
    uint32_t writeTag_ = 0;
    uint64_t writeOffset_ = 0;
    size_t writeExpected_ = 0;
    std::vector<uint8_t> writeData_;
};

}  // namespace slabkit::sim
