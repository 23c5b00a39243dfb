// The simulated tablet's flash loader: it takes what the host sends on the bulk OUT
// endpoint, decodes command block wrappers as the loader does, and queues the status
// wrappers the host reads from the bulk IN endpoint. Writes land in the state folder's
// storage file (512-byte sectors, sparse). A status's residue (bytes 8-11) is a 32-bit
// value sent high byte first, as the loader sends it.
//
//   0x00             test unit ready: status 0, residue 6 (bytes 8-11 00 00 00 06)
//                    when no erase runs; status 1, residue total << 16 | current
//                    while one does
//   0x00, sub 0xFD   flags a format and answers status 1, residue total << 16; the
//                    erase starts `format_start_polls` test-unit-ready polls later
//                    (those answer idle), empties the storage file, and answers
//                    `format_polls` polls busy with a growing current block; then idle
//   0x15             write: LBA in command block bytes 2-5, sector count in bytes 7-8;
//                    the next count x 512 bytes are the data, then a status that is sent
//                    before the data is programmed, so a block that fails to program
//                    is still passed; a write past the end of the storage is not made
//                    and its status says failed
//   0x14             read: LBA and sector count as for a write; the count x 512 bytes
//                    stored there (zeros where nothing was written), then a status; a
//                    read past the end of the storage answers a failed status alone
//   0x1A             read flash info: 11 bytes (storage size in sectors first), then a
//                    status; unless switched off, when it answers like any unknown
//                    command: a failed status alone
//   0x1B             read chip info: 16 bytes (the chip's name in the first four), then a
//                    status; unless switched off, as for read flash info
//   0xFF             reset: a status, then the tablet comes back in normal mode
//
// Every command is logged, one line each, in the state folder's loader.log:
// TEST_UNIT_READY, FORMAT, WRITE_LBA <lba hex> <sectors>, READ_LBA <lba hex> <sectors>,
// READ_FLASH_INFO, READ_CHIP_INFO, RESET, UNKNOWN <opcode hex>.
//
// Faults of the `usb` settings: a write that lands corrupted (corrupt_lba), one that is
// acknowledged but never lands (program_fail_lba), one that is never answered
// (mute_at_write), the tablet pulled out in the middle of a write (unplug_at_write),
// and an erase whose progress stops (format_stall).
//
// Like a real device, a status the host does not read stays queued for the next read.
// Thread rules: all members are safe to call from any thread.
#pragma once

#include <sys/types.h>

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
    ~SimLoader();
    SimLoader(const SimLoader&) = delete;
    SimLoader& operator=(const SimLoader&) = delete;

    // Bytes from the host on the bulk OUT endpoint (one transfer).
    void Receive(const uint8_t* data, size_t size, const UsbSettings& settings);
    // The next queued status; false when none is waiting.
    bool NextStatus(std::vector<uint8_t>& status);
    // The tablet left its loader: what the loader held is gone, and connections
    // opened before see no device.
    void PowerOff();
    // Changes whenever the loader restarts or goes away; a connection keeps the value
    // it was opened with. After a reset it changes once the reset's status is read.
    uint64_t Generation();
    // A reset's status waits to be read: the mode file already says normal, but the
    // tablet is still there until then.
    bool Leaving();

  private:
    void Decode(const uint8_t* cbw, const UsbSettings& settings);
    void QueueStatus(uint32_t tag, uint8_t status, uint32_t residue, const UsbSettings& settings);
    void TestUnitReady(uint32_t tag, bool formatStart, const UsbSettings& settings);
    void QueueFlashInfo(const UsbSettings& settings);
    void QueueChipInfo(const UsbSettings& settings);
    void Log(const std::string& line);
    void FinishWrite(const uint8_t* data, const UsbSettings& settings);
    void Program(const uint8_t* data, const UsbSettings& settings);
    void QueueRead(uint32_t tag, uint32_t lba, size_t sectors, const UsbSettings& settings);
    void PowerOffLocked();
    int StorageFd();
    // A file of the state folder kept open while it is still the one the folder names.
    struct HeldFile {
        int fd = -1;
        ino_t inode = 0;
        dev_t device = 0;
    };
    static int Hold(HeldFile& held, const std::string& path, int flags);

    const std::string folder_;
    std::mutex mutex_;
    std::deque<std::vector<uint8_t>> statuses_;
    uint64_t generation_ = 1;
    bool leaving_ = false;  // reset: gone once its status is read
    // A format: flagged by its command, then erasing once the start polls are over.
    enum class Format { None, Flagged, Erasing };
    Format format_ = Format::None;
    int startPollsSeen_ = 0;
    int busyPollsSeen_ = 0;
    // A write command waiting for its data.
    bool writing_ = false;
    uint32_t writeTag_ = 0;
    uint64_t writeOffset_ = 0;
    size_t writeExpected_ = 0;
    bool writeFits_ = false;  // the write lies inside the storage
    uint32_t writeLba_ = 0;
    int writesSeen_ = 0;  // write commands of this loader's life
    int corruptionsMade_ = 0;
    int programFailuresMade_ = 0;
    std::vector<uint8_t> writeData_;  // data of a write that came in pieces
    HeldFile storage_;
    HeldFile log_;
};

}  // namespace slabkit::sim
