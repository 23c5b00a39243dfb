#include "device/sim_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/trace.h"

namespace slabkit::sim {

namespace {

constexpr size_t kCbwSize = 31;
constexpr size_t kCswSize = 13;
constexpr uint64_t kSectorSize = 512;

bool IsCbw(const uint8_t* data, size_t size) {
    return size == kCbwSize && data[0] == 'U' && data[1] == 'S' && data[2] == 'B' && data[3] == 'C';
}

uint32_t Little32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint32_t Big32(const uint8_t* at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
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
    const uint32_t tag = Little32(cbw + 4);
    const uint8_t opcode = cbw[15];
    const uint8_t subCode = cbw[16];
    switch (opcode) {
        case 0x00:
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
        case 0x15: {
            const uint32_t lba = Big32(cbw + 17);
            const size_t sectors = size_t(cbw[22]) << 8 | cbw[23];
            writeTag_ = tag;
            writeOffset_ = uint64_t(lba) * kSectorSize;
            writeExpected_ = sectors * kSectorSize;
            writeData_.clear();
            writing_ = true;
            if (writeExpected_ == 0) FinishWrite(nullptr, settings);
            break;
        }
        case 0xFF:
            QueueStatus(tag, 0, 0, settings);
            formatting_ = false;
            leaving_ = true;
            if (statuses_.empty()) PowerOffLocked();
            WriteMode(folder_, TabletMode::Normal);
            break;
        default:
            QueueStatus(tag, 1, 0, settings);
            break;
    }
}

SimLoader::~SimLoader() {
    if (storageFd_ >= 0) close(storageFd_);
}

int SimLoader::StorageFd() {
    const std::string path = StoragePath(folder_);
    struct stat named {};
    // The open file is kept while it is still the one the folder names.
    const bool same = stat(path.c_str(), &named) == 0 && named.st_ino == storageInode_ &&
                      named.st_dev == storageDevice_;
    if (storageFd_ >= 0 && !same) {
        close(storageFd_);
        storageFd_ = -1;
    }
    if (storageFd_ < 0) {
        storageFd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        struct stat held {};
        if (storageFd_ >= 0 && fstat(storageFd_, &held) == 0) {
            storageInode_ = held.st_ino;
            storageDevice_ = held.st_dev;
        }
    }
    return storageFd_;
}

void SimLoader::FinishWrite(const uint8_t* data, const UsbSettings& settings) {
    writing_ = false;
    uint8_t status = 1;
    const int fd = StorageFd();
    if (fd >= 0) {
        const ssize_t written = writeExpected_ == 0 ? 0
                                    : pwrite(fd, data, writeExpected_, static_cast<off_t>(writeOffset_));
        if (written == static_cast<ssize_t>(writeExpected_)) status = 0;
    }
    writeData_.clear();
    QueueStatus(writeTag_, status, 0, settings);
}

void SimLoader::QueueStatus(uint32_t tag, uint8_t status, uint16_t residueHigh,
                            const UsbSettings& settings) {
    if (settings.fault == LoaderFault::Silent) return;
    if (settings.fault == LoaderFault::WrongTag) tag += 1;
    std::vector<uint8_t> csw(kCswSize, 0);
    csw[0] = 'U'; csw[1] = 'S'; csw[2] = 'B'; csw[3] = 'S';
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
    leaving_ = false;
    statuses_.clear();
    formatting_ = false;
    writing_ = false;
    writeData_.clear();
}

}  // namespace slabkit::sim
