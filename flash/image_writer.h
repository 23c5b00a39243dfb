// TImageWriter: copies the six firmware partitions and the parameter block of an image
// file to the tablet, block by block, through a sector-writing seam (the flash job plugs
// in `TUSBLib::WriteSectors`; tests plug in a recorder).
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
#include <stop_token>
#include <string>

#include "flash/firmware_image.h"

namespace slabkit {

class TUSBLib;

// Sends one whole block (kBlockSize bytes, 32 sectors) at `lba`; false when the device
// did not take it.
using SectorWriter = std::function<bool(uint32_t lba, const uint8_t* block)>;
// total, lower-cased partition name, bytes read from the image so far.
using WriteProgressEvent =
    std::function<void(uint32_t total, const std::string& partition, uint32_t written)>;

enum class WriteImageResult {
    Done,          // every selected partition was sent
    CannotOpen,    // the image file could not be opened
    NotAnImage,    // a zero value at the start of the image or table header: nothing sent
    Refused,       // an entry the writer cannot handle (see FPlanError): nothing sent
    NothingToWrite,// no selected partition with data: nothing sent
    WriteFailed,   // a block was not taken; writing stopped there
    Stopped,       // a stop was requested between blocks
};

// Reads the two headers of an image (a short file reads as zeros past its end).
// Done when both start with a non-zero value.
WriteImageResult ReadImageHeaders(const std::string& imagePath, FImageHeader& header,
                                  FPartitionTable& table);

// Reads and plans an image without writing: the checks `WriteImage` makes before its
// first block. `plan` is filled when the headers pass.
WriteImageResult InspectImage(const std::string& imagePath, FImageHeader* header = nullptr,
                              FImagePlan* plan = nullptr);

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

    // Writes the selected partitions in table order. A file shorter than its entries
    // promise is read as far as it goes (the rest of a block keeps its fill: 0xFF for
    // partitions, zero for the parameter block).
    WriteImageResult WriteImage(const std::string& imagePath, const SectorWriter& writeBlock,
                                std::stop_token stop = {});
    // The same onto the loader at `devicePath`.
    WriteImageResult WriteImage(TUSBLib& usb, const std::string& devicePath,
                                const std::string& imagePath, std::stop_token stop = {});

    // Blocks sent and taken by the device during the last WriteImage.
    uint64_t BlocksWritten() const { return blocksWritten_; }

private:
    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
    uint64_t blocksWritten_ = 0;
};

}  // namespace slabkit
