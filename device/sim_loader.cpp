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

constexpr size_t kCbwSize = 31;
constexpr size_t kCswSize = 13;
constexpr uint64_t kSectorSize = 512;

bool IsCbw(const uint8_t* data, size_t size) {
    return size == kCbwSize && data[0] == 'U' && data[1] == 'S' && data[2] == 'B' && data[3] == 'C';
}

uint32_t Big32(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace

SimLoader::SimLoader(std::string folder) : folder_(std::move(folder)) {}

void SimLoader::Receive(const uint8_t* data, size_t size, const UsbSettings& settings) {
    std::lock_guard lock(mutex_);
    if (writing_) {
        const size_t take = std::min(size, writeExpected_ - writeData_.size());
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
    const uint32_t tag = ReadLe32(cbw + 4);
    const uint8_t opcode = cbw[15];
    const uint8_t subCode = cbw[16];
    switch (opcode) {
        case 0x00:
            Log(subCode == 0xFD ? "FORMAT" : "TEST_UNIT_READY");
            if (subCode == 0xFD) {
                formatting_ = true;
                pollsSeen_ = 0;
                if (truncate(StoragePath(folder_).c_str(), 0) != 0) {
                    // No storage file yet: nothing to erase.
                }
                QueueStatus(tag, 0, 0, settings);
            } else if (formatting_) {
                ++pollsSeen_;
                if (pollsSeen_ >= settings.formatPolls) {
                    formatting_ = false;
                    QueueStatus(tag, 0, 6, settings);
                } else {
                    QueueStatus(tag, 1, 0, settings);
                }
            } else {
                QueueStatus(tag, 0, 0, settings);
            }
            break;
        case 0x14: {
            const uint32_t lba = Big32(cbw + 17);
            const size_t sectors = size_t(cbw[22]) << 8 | cbw[23];
            Log("READ_LBA " + Hex(lba, 8) + " " + std::to_string(sectors));
            QueueRead(tag, lba, sectors, settings);
            break;
        }
        case 0x15: {
            const uint32_t lba = Big32(cbw + 17);
            const size_t sectors = size_t(cbw[22]) << 8 | cbw[23];
            Log("WRITE_LBA " + Hex(lba, 8) + " " + std::to_string(sectors));
            ++writesSeen_;
            writeTag_ = tag;
            writeLba_ = lba;
            writeOffset_ = uint64_t(lba) * kSectorSize;
            writeExpected_ = sectors * kSectorSize;
            writeFits_ = uint64_t(lba) + sectors <= settings.storageSectors;
            writeData_.clear();
            writing_ = true;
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
        case 0xFF:
            Log("RESET");
            QueueStatus(tag, 0, 0, settings);
            formatting_ = false;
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

SimLoader::~SimLoader() {
    if (storage_.fd >= 0) close(storage_.fd);
    if (log_.fd >= 0) close(log_.fd);
}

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
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        Trace("sim loader: cannot write its log");
    }
}

void SimLoader::QueueFlashInfo(const UsbSettings& settings) {
    if (settings.fault == LoaderFault::Silent) return;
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

void SimLoader::FinishWrite(const uint8_t* data, const UsbSettings& settings) {
    writing_ = false;
    if (settings.unplugAtWrite > 0 && writesSeen_ == settings.unplugAtWrite) {
        // Pulled out while the data was on its way: nothing is stored, no status comes.
        Log("UNPLUGGED");
        WriteMode(folder_, TabletMode::Absent);
        PowerOffLocked();
        return;
    }
    std::vector<uint8_t> corrupted;
    if (int64_t(writeLba_) == settings.corruptLba && writeExpected_ > 0 &&
        (settings.corruptTimes == 0 || corruptionsMade_ < settings.corruptTimes)) {
        ++corruptionsMade_;
        corrupted.assign(data, data + writeExpected_);
        corrupted[0] = static_cast<uint8_t>(~corrupted[0]);
        data = corrupted.data();
    }
    uint8_t status = 1;
    const int fd = writeFits_ ? StorageFd() : -1;
    if (fd >= 0) {
        const ssize_t written = writeExpected_ == 0 ? 0
                                                    : pwrite(fd, data, writeExpected_,
                                                             static_cast<off_t>(writeOffset_));
        if (written == static_cast<ssize_t>(writeExpected_)) status = 0;
    }
    writeData_.clear();
    if (settings.muteAtWrite > 0 && writesSeen_ == settings.muteAtWrite)
        return;  // hangs: no answer
    QueueStatus(writeTag_, status, 0, settings);
}

void SimLoader::QueueRead(uint32_t tag, uint32_t lba, size_t sectors, const UsbSettings& settings) {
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

void SimLoader::QueueStatus(uint32_t tag, uint8_t status, uint16_t residueHigh,
                            const UsbSettings& settings) {
    if (settings.fault == LoaderFault::Silent) return;
    if (settings.fault == LoaderFault::WrongTag) tag += 1;
    std::vector<uint8_t> csw(kCswSize, 0);
    csw[0] = 'U';
    csw[1] = 'S';
    csw[2] = 'B';
    csw[3] = 'S';
    for (int i = 0; i < 4; ++i) csw[4 + i] = static_cast<uint8_t>(tag >> (8 * i));
    // The loader sends each residue half high byte first.
    csw[10] = static_cast<uint8_t>(residueHigh >> 8);
    csw[11] = static_cast<uint8_t>(residueHigh);
    csw[12] = status;
    if (settings.fault == LoaderFault::ShortStatus) csw.resize(8);
    statuses_.push_back(std::move(csw));
}

bool SimLoader::NextStatus(std::vector<uint8_t>& status) {
    std::lock_guard lock(mutex_);
    if (statuses_.empty()) return false;
    status = std::move(statuses_.front());
    statuses_.pop_front();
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
    ++generation_;
    writesSeen_ = 0;
    leaving_ = false;
    statuses_.clear();
    formatting_ = false;
    writing_ = false;
    writeData_.clear();
}

}  // namespace slabkit::sim
