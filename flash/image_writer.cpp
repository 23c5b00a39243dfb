#include "flash/image_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "flash/loader/usb_lib.h"
#include "foundation/trace.h"

namespace slabkit {

struct TImageWriter::Buffers {
    std::array<uint8_t, kBlockSize> parameter;  // zero-filled parameter block
    std::array<uint8_t, kBlockSize> data;       // 0xFF-filled partition block
};

namespace {

// The image file, read at explicit positions; closes itself.
class ImageFile {
public:
    explicit ImageFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~ImageFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // Reads up to `size` bytes at `position` into `out`; stops at the end of the file
    // (or a read error) and leaves the rest of `out` untouched. Returns bytes read.
    size_t ReadAt(uint64_t position, uint8_t* out, size_t size) const {
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::pread(fd_, out + done, size - done, off_t(position + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        return done;
    }

private:
    int fd_;
};

WriteImageResult ReadHeaders(const ImageFile& file, FImageHeader& header, FPartitionTable& table) {
    std::array<uint8_t, kImageHeaderSize> headerBytes{};
    file.ReadAt(0, headerBytes.data(), headerBytes.size());
    header = ParseImageHeader(headerBytes.data());
    if (header.magic == 0) return WriteImageResult::NotAnImage;
    std::array<uint8_t, kTableHeaderSize> tableBytes{};
    file.ReadAt(header.tablePosition, tableBytes.data(), tableBytes.size());
    table = ParsePartitionTable(tableBytes.data());
    if (table.tag == 0) return WriteImageResult::NotAnImage;
    return WriteImageResult::Done;
}

WriteImageResult PlanFile(const ImageFile& file, FImageHeader& header, FImagePlan& plan) {
    FPartitionTable table;
    WriteImageResult result = ReadHeaders(file, header, table);
    if (result != WriteImageResult::Done) return result;
    plan = PlanImage(header, table);
    if (plan.error != FPlanError::None) {
        Trace("image refused at entry '" + plan.errorEntry + "': error " +
              std::to_string(int(plan.error)));
        return WriteImageResult::Refused;
    }
    if (plan.BlockCount() == 0) return WriteImageResult::NothingToWrite;
    return WriteImageResult::Done;
}

}  // namespace

WriteImageResult ReadImageHeaders(const std::string& imagePath, FImageHeader& header,
                                  FPartitionTable& table) {
    ImageFile file(imagePath);
    if (!file.IsOpen()) return WriteImageResult::CannotOpen;
    return ReadHeaders(file, header, table);
}

WriteImageResult InspectImage(const std::string& imagePath, FImageHeader* header, FImagePlan* plan) {
    ImageFile file(imagePath);
    if (!file.IsOpen()) return WriteImageResult::CannotOpen;
    FImageHeader localHeader;
    FImagePlan localPlan;
    WriteImageResult result = PlanFile(file, localHeader, localPlan);
    if (header) *header = localHeader;
    if (plan) *plan = std::move(localPlan);
    return result;
}

TImageWriter::TImageWriter() : buffers_(std::make_unique<Buffers>()) {}
TImageWriter::~TImageWriter() = default;

WriteImageResult TImageWriter::WriteImage(const std::string& imagePath, const SectorWriter& writeBlock,
                                          std::stop_token stop) {
    blocksWritten_ = 0;
    ImageFile file(imagePath);
    if (!file.IsOpen()) {
        Trace("cannot open image " + imagePath);
        return WriteImageResult::CannotOpen;
    }
    FImageHeader header;
    FImagePlan plan;
    WriteImageResult checked = PlanFile(file, header, plan);
    if (checked != WriteImageResult::Done) return checked;

    Total = plan.total;
    Written = 0;
    auto progress = [this] {
        if (OnWriteProgress) OnWriteProgress(Total, CurrentPartition, Written);
    };
    auto send = [&](uint32_t lba, const uint8_t* block) {
        if (stop.stop_requested()) return WriteImageResult::Stopped;
        if (!writeBlock(lba, block)) {
            Trace("block at LBA " + std::to_string(lba) + " of " + CurrentPartition + " not taken");
            return WriteImageResult::WriteFailed;
        }
        ++blocksWritten_;
        return WriteImageResult::Done;
    };

    for (const FWriteStep& step : plan.steps) {
        CurrentPartition = step.name;
        if (step.parameter) {
            // The entry's data already holds "PARM", length and text; the 4 checksum
            // bytes follow it in the image, hence size + 4 (checked to fit the block).
            Written += step.byteCount;
            progress();
            auto& block = buffers_->parameter;
            block.fill(0);
            file.ReadAt(step.filePosition, block.data(), step.byteCount);
            for (uint32_t lba : kParameterLbas) {
                if (WriteImageResult r = send(lba, block.data()); r != WriteImageResult::Done) return r;
            }
            continue;
        }
        uint32_t lba = step.lba;
        auto& block = buffers_->data;
        for (uint64_t done = 0; done < step.byteCount; done += kBlockSize, lba += kSectorsPerBlock) {
            block.fill(0xFF);
            uint32_t n = uint32_t(std::min<uint64_t>(kBlockSize, step.byteCount - done));
            file.ReadAt(step.filePosition + done, block.data(), n);
            Written += n;
            progress();
            if (WriteImageResult r = send(lba, block.data()); r != WriteImageResult::Done) return r;
        }
    }
    return WriteImageResult::Done;
}

WriteImageResult TImageWriter::WriteImage(TUSBLib& usb, const std::string& devicePath,
                                          const std::string& imagePath, std::stop_token stop) {
    return WriteImage(
        imagePath,
        [&usb, &devicePath](uint32_t lba, const uint8_t* block) {
            return usb.WriteSectors(devicePath, lba, kBlockSize, block, kSectorsPerBlock);
        },
        stop);
}

}  // namespace slabkit
