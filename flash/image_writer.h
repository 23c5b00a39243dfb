// TImageWriter: copies the six firmware partitions and the parameter block of an image
// file to the tablet, block by block, through a sector-writing seam (the flash job plugs
// in `TUSBLib::WriteSectors`; tests plug in a recorder).
//
// The image passes CheckImage (image_check.h; without the MD5 trailer, which the caller
// verifies before formatting) on the very file it then reads, before its first block.
// Every block carries exactly the bytes the image holds for it: a read error or a file
// that became shorter ends the write; no block is ever filled up in place of data.
//
// Memory stays at two 16 KiB buffers whatever the image size: the image is read block by
// block through one open file.
//
// Thread rules: one writer is used by one thread at a time; `OnWriteProgress` is raised
// on that thread before each data block and once before the parameter's five copies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "flash/firmware_image.h"
#include "flash/image_check.h"

namespace slabkit {

class TUSBLib;

// Sends one whole block (kBlockSize bytes, 32 sectors) at `lba` and tells how the
// loader answered.
using SectorWriter = std::function<LoaderReply(uint32_t lba, const uint8_t* block)>;
// total, lower-cased partition name, bytes read from the image so far.
using WriteProgressEvent =
    std::function<void(uint32_t total, const std::string& partition, uint32_t written)>;

enum class WriteImageResult {
    Done,          // every selected partition was sent and confirmed
    CannotOpen,    // the image file could not be opened
    NotAFile,      // the path names a folder, FIFO, device...
    NotAnImage,    // a zero value at the start of the image or table header: nothing sent
    Refused,       // the image failed its check: nothing sent
    ReadFailed,    // the image could not be read whole any more; writing stopped there
    WriteRefused,  // the loader answered a block with a failed status; writing stopped
    WriteFailed,   // a block got no answer (or did not go out); writing stopped
    Stopped,       // a stop was requested between blocks
};

// How a write ended; on failure, where and why (for the trace and the flash log).
struct FWriteResult {
    WriteImageResult code = WriteImageResult::Done;
    std::string partition;        // the partition being written, when it failed in one
    std::optional<uint32_t> lba;  // the block's first sector, when it failed at a block
    std::string detail;

    bool Ok() const { return code == WriteImageResult::Done; }
    // "partition 'system', LBA 0x00010020: detail" (the parts that are known).
    std::string Describe() const;
};

class TImageWriter {
public:
    TImageWriter();
    ~TImageWriter();

    // Bytes the running WriteImage will read from the image, and has read so far.
    uint32_t Total = 0;
    uint32_t Written = 0;
    // Lower-cased name of the partition being written.
    std::string CurrentPartition;
    // May be unset.
    WriteProgressEvent OnWriteProgress;

    // Writes the selected partitions in table order.
    FWriteResult WriteImage(const std::string& imagePath, const SectorWriter& writeBlock,
                            std::stop_token stop = {});
    // The same onto the loader at `devicePath`.
    FWriteResult WriteImage(TUSBLib& usb, const std::string& devicePath, const std::string& imagePath,
                            std::stop_token stop = {});

    // Blocks sent and confirmed by the device during the last WriteImage.
    uint64_t BlocksWritten() const { return blocksWritten_; }

private:
    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
    uint64_t blocksWritten_ = 0;
};

}  // namespace slabkit
