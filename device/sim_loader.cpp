/*
 * Simulates a tablet's flash loader over bulk transfers. Receive either treats an OUT transfer as
 * data for a pending write or decodes it as a 31-byte command wrapper. Decode then queues the
 * reply buffers (data first, then a 13-byte status) on statuses_, and NextStatus drains them in
 * order. Every entry point that touches shared state holds mutex_. PowerOffLocked drops the queue,
 * any pending write and format state, and bumps the generation; a reset defers it until its status
 * has been read.
 */
#include "device/sim_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "foundation/byte_order.h"
#include "foundation/trace.h"

namespace slabkit::sim {

namespace {

// Command wrappers must be exactly this long; status wrappers are built at this length, and the
// short-status fault cuts them to 8 bytes.
constexpr size_t kCbwSize = 31;
constexpr size_t kCswSize = 13;
constexpr uint64_t kSectorSize = 512;

// A longer or shorter transfer is rejected even when it starts with the signature.
bool IsCbw(const uint8_t* data, size_t size) {
    return size == kCbwSize && data[0] == 'U' && data[1] == 'S' && data[2] == 'B' && data[3] == 'C';
}

uint32_t Big32(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

// Zero-padded upper-case hex for the log, e.g. Hex(0x1A, 2) gives "0x1A" and Hex(0x400, 8) gives
// "0x00000400".
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace

SimLoader::SimLoader(std::string folder) : folder_(std::move(folder)) {}

// While a write waits for data, every transfer is taken as data, even one shaped like a command;
// bytes beyond the expected count are dropped.
void SimLoader::Receive(const uint8_t* data, size_t size, const UsbSettings& settings) {
    std::lock_guard lock(mutex_);
    if (writing_) {
        const size_t take = std::min(size, writeExpected_ - writeData_.size());
        // A single transfer carrying the whole block is passed straight through without copying
        // into writeData_.
        if (writeData_.empty() && take == writeExpected_) {
            FinishWrite(data, settings);  // the usual case: the whole block in one transfer
            return;
        }
        writeData_.insert(writeData_.end(), data, data + take);
        if (writeData_.size() == writeExpected_) FinishWrite(writeData_.data(), settings);
        return;
    }
    if (!IsCbw(data, size)) {
        Trace("sim loader: ignored " + std::to_string(size) + " bytes that are no command");
        return;
    }
    Decode(data, settings);
}

void SimLoader::Decode(const uint8_t* cbw, const UsbSettings& settings) {
    // The tag is echoed in the status so the host can match replies; the command block starts at
    // byte 15, so its byte 2 is wrapper byte 17 and its byte 7 is wrapper byte 22.
    const uint32_t tag = ReadLe32(cbw + 4);
    const uint8_t opcode = cbw[15];
    const uint8_t subCode = cbw[16];
    switch (opcode) {
        case 0x00:
            Log(subCode == 0xFD ? "FORMAT" : "TEST_UNIT_READY");
            TestUnitReady(tag, subCode == 0xFD, settings);
            break;
        case 0x14: {
            const uint32_t lba = Big32(cbw + 17);
            // The sector count is the big-endian pair at command block bytes 7-8, e.g. 0x00 0x20
            // gives 32 sectors (16384 bytes).
            const size_t sectors = size_t(cbw[22]) << 8 | cbw[23];
            Log("READ_LBA " + Hex(lba, 8) + " " + std::to_string(sectors));
            QueueRead(tag, lba, sectors, settings);
            break;
        }
        case 0x15: {
            const uint32_t lba = Big32(cbw + 17);
            const size_t sectors = size_t(cbw[22]) << 8 | cbw[23];
            Log("WRITE_LBA " + Hex(lba, 8) + " " + std::to_string(sectors));
            // Counted at the command, before any data arrives, so unplug_at_write and
            // mute_at_write numbers include out-of-range writes.
            ++writesSeen_;
            writeTag_ = tag;
            writeLba_ = lba;
            writeOffset_ = uint64_t(lba) * kSectorSize;
            writeExpected_ = sectors * kSectorSize;
            // Neither side can overflow 64 bits. With 0x1000000 sectors, LBA 0xFFFFFF fits for 1
            // sector but not for 2.
            writeFits_ = uint64_t(lba) + sectors <= settings.storageSectors;
            writeData_.clear();
            writing_ = true;
            // A zero-sector write expects no data, so it is answered now; FinishWrite then skips
            // programming.
            if (writeExpected_ == 0) FinishWrite(nullptr, settings);
            break;
        }
        case 0x1A:
            Log("READ_FLASH_INFO");
            if (!settings.flashInfo) {
                QueueStatus(tag, 1, 0, settings);
                break;
            }
            QueueFlashInfo(settings);
            QueueStatus(tag, 0, 0, settings);
            break;
        case 0x1B:
            Log("READ_CHIP_INFO");
            if (settings.chipInfo == 0) {
                QueueStatus(tag, 1, 0, settings);
                break;
            }
            QueueChipInfo(settings);
            QueueStatus(tag, 0, 0, settings);
            break;
        case 0xFF:
            Log("RESET");
            // The status is queued before the check below. Unless the silent fault dropped it, the
            // power-off waits until NextStatus hands out that last status.
            QueueStatus(tag, 0, 0, settings);
            format_ = Format::None;
            leaving_ = true;
            if (statuses_.empty()) PowerOffLocked();
            WriteMode(folder_, TabletMode::Normal);
            break;
        default:
            Log("UNKNOWN " + Hex(opcode, 2));
            QueueStatus(tag, 1, 0, settings);
            break;
    }
}

// The loader answers test unit ready from its format state: while the erase runs,
// status 1 with the erase's progress (whatever the sub-code); a format command outside
// an erase only flags one (status 1, the total, block 0); otherwise idle (status 0,
// residue 6). Here the erase starts at a test-unit-ready poll, the loader's main loop
// standing in for the poll count.
void SimLoader::TestUnitReady(uint32_t tag, bool formatStart, const UsbSettings& settings) {
    constexpr uint32_t kIdle = 6;
    const uint32_t total = settings.formatBlocks;
    // Format commands never count as start polls. The erase begins on the first plain poll after
    // formatStartPolls of them have answered idle.
    if (format_ == Format::Flagged && !formatStart &&
        ++startPollsSeen_ > settings.formatStartPolls) {
        format_ = Format::Erasing;
        busyPollsSeen_ = 0;
        if (truncate(StoragePath(folder_).c_str(), 0) != 0) {
            // No storage file yet: nothing to erase.
        }
        if (settings.formatPolls == 0 && settings.formatStall == 0) format_ = Format::None;
    }
    // Worked numbers with the defaults (1 start poll, 3 busy polls, total 0x400). After the format
    // command, one poll answers idle. The next three answer current 341, 682 and 1024. The poll
    // after that is idle again. With format_stall=2, current stays at 682 for ever.
    if (format_ == Format::Erasing) {
        ++busyPollsSeen_;
        if (settings.formatStall == 0 && busyPollsSeen_ > settings.formatPolls) {
            format_ = Format::None;
        } else {
            const int done = settings.formatStall == 0
                                 ? busyPollsSeen_
                                 : std::min(busyPollsSeen_, settings.formatStall);
            const uint32_t current = static_cast<uint32_t>(std::min<uint64_t>(
                total,
                uint64_t(total) * uint64_t(done) / uint64_t(std::max(1, settings.formatPolls))));
            QueueStatus(tag, 1, total << 16 | current, settings);
            return;
        }
    }
    // A repeated format command while already flagged keeps the start-poll count already reached.
    if (formatStart) {
        if (format_ == Format::None) {
            format_ = Format::Flagged;
            startPollsSeen_ = 0;
        }
        QueueStatus(tag, 1, total << 16, settings);
        return;
    }
    QueueStatus(tag, 0, kIdle, settings);
}

SimLoader::~SimLoader() {
    if (storage_.fd >= 0) close(storage_.fd);
    if (log_.fd >= 0) close(log_.fd);
}

// Reopens the file when the path no longer names the held inode, e.g. after the file was replaced
// or deleted. O_CREAT makes a fresh one in that case.
int SimLoader::Hold(HeldFile& held, const std::string& path, int flags) {
    struct stat named {};
    const bool same = stat(path.c_str(), &named) == 0 && named.st_ino == held.inode &&
                      named.st_dev == held.device;
    if (held.fd >= 0 && !same) {
        close(held.fd);
        held.fd = -1;
    }
    if (held.fd < 0) {
        held.fd = open(path.c_str(), flags | O_CREAT | O_CLOEXEC, 0644);
        struct stat opened {};
        if (held.fd >= 0 && fstat(held.fd, &opened) == 0) {
            held.inode = opened.st_ino;
            held.device = opened.st_dev;
        }
    }
    return held.fd;
}

int SimLoader::StorageFd() { return Hold(storage_, StoragePath(folder_), O_RDWR); }

void SimLoader::Log(const std::string& line) {
    const int fd = Hold(log_, LoaderLogPath(folder_), O_WRONLY | O_APPEND);
    if (fd < 0) return;
    const std::string text = line + "\n";
    // Each command is one appended line; a failed or partial write is only traced.
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        Trace("sim loader: cannot write its log");
    }
}

void SimLoader::QueueFlashInfo(const UsbSettings& settings) {
    if (settings.fault == LoaderFault::Silent) return;
    // The sector count is capped at 32 bits and sent low byte first, e.g. 0x1000000 gives 00 00 00
    // 01.
    const uint32_t sectors =
        static_cast<uint32_t>(std::min<uint64_t>(settings.storageSectors, 0xFFFFFFFF));
    // Size in sectors, erase block in sectors, page size, ECC bits, access time,
    // manufacturer, chip selects.
    std::vector<uint8_t> info = {uint8_t(sectors),
                                 uint8_t(sectors >> 8),
                                 uint8_t(sectors >> 16),
                                 uint8_t(sectors >> 24),
                                 0x00,
                                 0x02,
                                 4,
                                 8,
                                 40,
                                 1,
                                 1};
    statuses_.push_back(std::move(info));
}

void SimLoader::QueueChipInfo(const UsbSettings& settings) {
    if (settings.fault == LoaderFault::Silent) return;
    // The chip's name as four characters (a little-endian word), the rest zeros.
    std::vector<uint8_t> info(16, 0);
    for (int i = 0; i < 4; ++i) info[i] = static_cast<uint8_t>(settings.chipInfo >> (8 * i));
    statuses_.push_back(std::move(info));
}

void SimLoader::FinishWrite(const uint8_t* data, const UsbSettings& settings) {
    // Cleared first, so the next transfer is decoded as a command whatever happens below.
    writing_ = false;
    // writesSeen_ restarts at zero on every power-off, so 1 means the first write since the loader
    // last came up.
    if (settings.unplugAtWrite > 0 && writesSeen_ == settings.unplugAtWrite) {
        // Pulled out while the data was on its way: nothing is stored, no status comes.
        Log("UNPLUGGED");
        WriteMode(folder_, TabletMode::Absent);
        PowerOffLocked();
        return;
    }
    // The loader acknowledges the data as soon as it has it and programs it afterwards:
    // a block that fails to program is never reported.
    if (settings.muteAtWrite == 0 || writesSeen_ != settings.muteAtWrite)
        QueueStatus(writeTag_, writeFits_ ? 0 : 1, 0, settings);
    // data may point into writeData_, which is cleared only after Program has used it.
    if (writeFits_ && writeExpected_ > 0) Program(data, settings);
    writeData_.clear();
}

void SimLoader::Program(const uint8_t* data, const UsbSettings& settings) {
    // A limit of 0 matches every time. The failure counters are not reset by PowerOffLocked, so
    // their limits span the object's whole life.
    if (int64_t(writeLba_) == settings.programFailLba &&
        (settings.programFailTimes == 0 || programFailuresMade_ < settings.programFailTimes)) {
        ++programFailuresMade_;
        Trace("sim loader: the block at LBA " + Hex(writeLba_, 8) + " was not programmed");
        return;
    }
    std::vector<uint8_t> corrupted;
    if (int64_t(writeLba_) == settings.corruptLba &&
        (settings.corruptTimes == 0 || corruptionsMade_ < settings.corruptTimes)) {
        ++corruptionsMade_;
        // Copies the block so the caller's buffer stays intact; only byte 0 is inverted, e.g. 0x00
        // becomes 0xFF.
        corrupted.assign(data, data + writeExpected_);
        corrupted[0] = static_cast<uint8_t>(~corrupted[0]);
        data = corrupted.data();
    }
    const int fd = StorageFd();
    // The offset is LBA x 512, so LBA 0x10 lands at byte 0x2000 of the sparse file.
    if (fd < 0 || pwrite(fd, data, writeExpected_, static_cast<off_t>(writeOffset_)) !=
                      static_cast<ssize_t>(writeExpected_)) {
        Trace("sim loader: the storage file took no write at LBA " + Hex(writeLba_, 8));
    }
}

void SimLoader::QueueRead(uint32_t tag, uint32_t lba, size_t sectors, const UsbSettings& settings) {
    // A range past the storage, or a storage file that cannot be opened, gives a failed status
    // with no data.
    const int fd = uint64_t(lba) + sectors <= settings.storageSectors ? StorageFd() : -1;
    if (fd < 0 || sectors == 0) {
        QueueStatus(tag, 1, 0, settings);
        return;
    }
    std::vector<uint8_t> data(sectors * kSectorSize, 0);
    const ssize_t got =
        pread(fd, data.data(), data.size(), static_cast<off_t>(uint64_t(lba) * kSectorSize));
    if (got < 0) {
        QueueStatus(tag, 1, 0, settings);
        return;
    }
    // Past the end of the file the storage holds zeros: `data` keeps them.
    if (settings.fault != LoaderFault::Silent) statuses_.push_back(std::move(data));
    QueueStatus(tag, 0, 0, settings);
}

void SimLoader::QueueStatus(uint32_t tag, uint8_t status, uint32_t residue,
                            const UsbSettings& settings) {
    if (settings.fault == LoaderFault::Silent) return;
    // The tag goes out low byte first in bytes 4-7, while the residue goes out high byte first,
    // e.g. residue 6 gives 00 00 00 06.
    if (settings.fault == LoaderFault::WrongTag) tag += 1;
    std::vector<uint8_t> csw(kCswSize, 0);
    csw[0] = 'U';
    csw[1] = 'S';
    csw[2] = 'B';
    csw[3] = 'S';
    for (int i = 0; i < 4; ++i) csw[4 + i] = static_cast<uint8_t>(tag >> (8 * i));
    // The loader sends the residue high byte first.
    for (int i = 0; i < 4; ++i) csw[8 + i] = static_cast<uint8_t>(residue >> (24 - 8 * i));
    csw[12] = status;
    // Keeps only the signature and tag, dropping residue and status.
    if (settings.fault == LoaderFault::ShortStatus) csw.resize(8);
    statuses_.push_back(std::move(csw));
}

bool SimLoader::NextStatus(std::vector<uint8_t>& status) {
    std::lock_guard lock(mutex_);
    if (statuses_.empty()) return false;
    status = std::move(statuses_.front());
    statuses_.pop_front();
    // The deferred power-off of a reset happens when its status, the last queued, is taken.
    if (leaving_ && statuses_.empty()) PowerOffLocked();
    return true;
}

bool SimLoader::Leaving() {
    std::lock_guard lock(mutex_);
    return leaving_;
}

uint64_t SimLoader::Generation() {
    std::lock_guard lock(mutex_);
    return generation_;
}

void SimLoader::PowerOff() {
    std::lock_guard lock(mutex_);
    PowerOffLocked();
}

void SimLoader::PowerOffLocked() {
    // Connections opened before see a changed generation and treat the device as gone.
    ++generation_;
    writesSeen_ = 0;
    leaving_ = false;
    statuses_.clear();
    format_ = Format::None;
    writing_ = false;
    writeData_.clear();
}

}  // namespace slabkit::sim
