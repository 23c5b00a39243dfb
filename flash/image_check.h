// The one check a firmware image passes before anything reaches the tablet, used by
// `slabkit-cli image`, the pre-flash check, the flash job (before it formats) and the
// image writer (before its first block).
//
// An image passes when: it is a regular file; its header is whole and starts with a
// non-zero value; its partition table header lies inside the file and starts with a
// non-zero value; the selected entries pass PlanImage and CheckPlan (data inside the
// file, exactly one parameter entry, no overlapping sectors); the parameter block keeps
// its own layout ("PARM", a length whose text and checksum fit the entry, the checksum
// of the text); and, when the file ends with a 32-digit MD5 trailer, the trailer is the
// MD5 of every byte before it. A file without a trailer is accepted as it is.
//
// Thread rules: a pure function of the file; any thread.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "flash/firmware_image.h"

namespace slabkit {

class TImageFile;

enum class ImageCheckStatus {
    Ok,
    CannotOpen,  // missing or unreadable
    NotAFile,    // a folder, FIFO, device...
    NotAnImage,  // a zero value at the start of the image header or the table header
    Damaged,     // refused by a rule above; `entry` and `reason` tell which
    Stopped,     // a stop came while the MD5 was computed
};

enum class Md5TrailerState { Absent, Matches, Mismatch, NotVerified };

struct FImageCheck {
    ImageCheckStatus status = ImageCheckStatus::CannotOpen;
    std::string entry;   // the lower-cased entry a refusal is about, or empty
    std::string reason;  // what is wrong, in words, for the trace and the log
    uint64_t fileSize = 0;
    // Filled as far as the check got.
    FImageHeader header;
    FPartitionTable table;
    bool tableRead = false;
    FImagePlan plan;
    FParameterBlock parameter;
    bool parameterRead = false;
    Md5TrailerState trailer = Md5TrailerState::Absent;
    std::string trailerText;  // the trailer's 32 digits as stored

    bool Ok() const { return status == ImageCheckStatus::Ok; }
    // "entry 'system': reason", or the reason alone.
    std::string Describe() const;
};

struct FImageCheckOptions {
    // The MD5 trailer costs a read of the whole image; the writer, whose caller has just
    // verified it, skips it.
    bool verifyMd5 = true;
};

FImageCheck CheckImage(const std::string& path, const FImageCheckOptions& options = {},
                       std::stop_token stop = {});
// The same on an open file (the writer checks the very file it then reads).
FImageCheck CheckImage(const TImageFile& file, const FImageCheckOptions& options = {},
                       std::stop_token stop = {});

}  // namespace slabkit
