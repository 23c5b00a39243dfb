// TImageWriter: copies the six firmware partitions and the parameter block of an image
// file to the tablet, block by block, through a block-device seam (the flash job plugs
// in `TUSBLib::WriteSectors` and `ReadSectors`; tests plug in a recorder).
//
// The image has passed CheckImage (image_check.h) on the very file it is then read from:
// the flash job hands over the file the pre-flash check opened and checked; the
// path-taking calls open and check it themselves. The parameter block goes to every
// place of the plan's parameterLbas (where the loader reads it, clear of the first
// partition), each partition to the sector its mtdparts partition starts at. A file that
// changed between the check and the last block fails the write.
// Every block carries exactly the bytes the image holds for it: a read error or a file
// that became shorter ends the write; only the tail of a partition's last block is fill
// (0xFF), the parameter block's tail is zero.
//
// With `Verify`, a second pass reads every written block back from the tablet and
// compares it with the image; a block that differs is written again and read again, up
// to kMaxRewrites times, then the write fails naming the partition and LBA.
//
// Memory stays at three 16 KiB buffers whatever the image size: the image is read block
// by block through one open file, with the next blocks asked for ahead of time.
//
// Thread rules: one writer is used by one thread at a time; `OnWriteProgress` is raised
// on that thread before each data block and once before the parameter's copies,
// `OnVerifyProgress` likewise in the verify pass.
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
class TImageFile;

// Sends one whole block (kBlockSize bytes, 32 sectors) at `lba` and tells how the
// loader answered.
using SectorWriter = std::function<LoaderReply(uint32_t lba, const uint8_t* block)>;
// Reads one whole block at `lba` into `block`; Passed only when all of it came.
using SectorReader = std::function<LoaderReply(uint32_t lba, uint8_t* block)>;
// total, lower-cased partition name, bytes of the image handled so far.
using WriteProgressEvent =
    std::function<void(uint32_t total, const std::string& partition, uint32_t written)>;

struct FBlockDevice {
    SectorWriter write;
    SectorReader read;  // needed for Verify only
};

enum class WriteImageResult {
    Done,            // every selected partition was sent and confirmed (and verified)
    CannotOpen,      // the image file could not be opened
    NotAFile,        // the path names a folder, FIFO, device...
    NotAnImage,      // a zero value at the start of the image or table header: nothing sent
    Refused,         // the image failed its check: nothing sent
    ReadFailed,      // the image could not be read whole any more; writing stopped there
    WriteRefused,    // the loader answered a block with a failed status; writing stopped
    WriteFailed,     // a block got no answer (or did not go out); writing stopped
    Disconnected,    // the tablet went away (unplugged, cable); writing stopped at once
    ReadBackFailed,  // verify: the loader refused or did not answer a read
    VerifyMismatch,  // verify: a block still differed after kMaxRewrites rewrites
    Stopped,         // a stop was requested between blocks
};

// How a write ended; on failure, where and why (for the trace and the flash log).
struct FWriteResult {
    WriteImageResult code = WriteImageResult::Done;
    std::string partition;        // the partition being written, when it failed in one
    std::optional<uint32_t> lba;  // the block's first sector, when it failed at a block
    std::string detail;
    bool verifying = false;     // it failed in the verify pass
    std::string transferError;  // the transport's last error (libusb's), when it had one

    bool Ok() const { return code == WriteImageResult::Done; }
    // "partition 'system', LBA 0x00010020: detail [transfer error]" (the parts known).
    std::string Describe() const;
};

class TImageWriter {
  public:
    static constexpr int kMaxRewrites = 3;

    TImageWriter();
    ~TImageWriter();

    // Bytes the running WriteImage will read from the image, and has read so far.
    uint32_t Total = 0;
    uint32_t Written = 0;
    // Lower-cased name of the partition being written (or verified).
    std::string CurrentPartition;
    // Read every block back after writing (needs FBlockDevice::read).
    bool Verify = false;
    // May be unset.
    WriteProgressEvent OnWriteProgress;
    WriteProgressEvent OnVerifyProgress;

    // Writes the selected partitions of a checked, open image in table order, then
    // verifies them when asked. `check` must be CheckImage's result on `file`.
    FWriteResult WriteImage(const TImageFile& file, const FImageCheck& check,
                            const FBlockDevice& device, std::stop_token stop = {});
    // Opens and checks (MD5 trailer and update image checksum included) the image first.
    FWriteResult WriteImage(const std::string& imagePath, const FBlockDevice& device,
                            std::stop_token stop = {});
    // Writes without a device to read from (Verify is not honoured).
    FWriteResult WriteImage(const std::string& imagePath, const SectorWriter& writeBlock,
                            std::stop_token stop = {});
    // The same onto the loader at `devicePath`; the transfer error of a failed block is
    // added to the result.
    FWriteResult WriteImage(TUSBLib& usb, const std::string& devicePath,
                            const std::string& imagePath, std::stop_token stop = {});
    FWriteResult WriteImage(TUSBLib& usb, const std::string& devicePath, const TImageFile& file,
                            const FImageCheck& check, std::stop_token stop = {});

    // Blocks sent and confirmed by the device during the last WriteImage (rewrites of
    // the verify pass included), blocks read back equal, and blocks written again.
    uint64_t BlocksWritten() const { return blocksWritten_; }
    uint64_t BlocksVerified() const { return blocksVerified_; }
    uint64_t BlocksRewritten() const { return blocksRewritten_; }

  private:
    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
    uint64_t blocksWritten_ = 0;
    uint64_t blocksVerified_ = 0;
    uint64_t blocksRewritten_ = 0;
};

}  // namespace slabkit
