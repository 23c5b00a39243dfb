// The one check a firmware image passes before anything reaches the tablet, used by
// `slabkit-cli image`, the pre-flash check and the image writer (before its first
// block). The flash job takes the checked, still open file from the pre-flash check and
// writes from that very descriptor, so nothing is read twice and a file swapped or
// changed after the check is never flashed unnoticed (TImageFile::ChangedSinceOpen).
//
// An image passes when: it is a regular file; its RKFW header is whole and starts with
// "RKFW"; its RKAF update image lies inside the file and starts with "RKAF"; the
// selected entries pass PlanImage and CheckPlan (data inside the file, exactly one
// parameter entry, every written partition where the parameter's mtdparts puts it and
// inside it, no overlapping sectors); the parameter block keeps its own layout ("PARM",
// a length whose text and checksum fit the entry, the checksum of the text) and its
// text has an mtdparts; the RKAF's RKCRC, in the 4 bytes after the `length` bytes it
// covers, matches them; and, when the file ends with a 32-digit MD5 trailer, the trailer
// is the MD5 of every byte before it. Both digests are computed in one read of the file.
//
// Thread rules: a pure function of the file; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "flash/firmware_image.h"
#include "flash/parameter_text.h"

namespace slabkit {

class TImageFile;

enum class ImageCheckStatus {
    Ok,
    CannotOpen,  // missing or unreadable
    NotAFile,    // a folder, FIFO, device...
    NotAnImage,  // no "RKFW" at the start of the image header, or no "RKAF" table
    Damaged,     // refused by a rule above; `entry` and `reason` tell which
    Stopped,     // a stop came while the digests were computed
};

enum class Md5TrailerState { Absent, Matches, Mismatch, NotVerified };
enum class TableCrcState { NotVerified, Matches, Mismatch };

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
    FParameterInfo parameterInfo;  // model, version and mtdparts of the parameter text
    Md5TrailerState trailer = Md5TrailerState::Absent;
    std::string trailerText;  // the trailer's 32 digits as stored
    TableCrcState tableCrc = TableCrcState::NotVerified;
    uint32_t tableCrcStored = 0;

    bool Ok() const { return status == ImageCheckStatus::Ok; }
    // "entry 'system': reason", or the reason alone.
    std::string Describe() const;
};

struct FImageCheckOptions {
    // The MD5 trailer and the RKAF's RKCRC cost one read of the whole image; a caller
    // that only wants the layout (a quick look) may skip them.
    bool verifyDigests = true;
};

FImageCheck CheckImage(const std::string& path, const FImageCheckOptions& options = {},
                       std::stop_token stop = {});
// The same on an open file (the writer checks the very file it then reads).
FImageCheck CheckImage(const TImageFile& file, const FImageCheckOptions& options = {},
                       std::stop_token stop = {});

// An image checked whole and still open: what the pre-flash check hands to the flash
// job, which writes from this descriptor without reading the file for a check again.
struct FCheckedImage {
    std::shared_ptr<const TImageFile> file;
    FImageCheck check;
};
// Opens and checks `path`; the result's file is null when it could not be opened.
std::shared_ptr<const FCheckedImage> OpenCheckedImage(const std::string& path,
                                                      std::stop_token stop = {});

}  // namespace slabkit
