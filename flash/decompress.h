// Firmware package unpacking: finds the first ".img" item of a ZIP or RAR (4 or 5)
// package and extracts that item alone into a folder.
//
// Stored names that are absolute or climb out with ".." never count as the image, so
// nothing is ever written outside the extraction folder; only regular files count.
// Names stored in UTF-8 are found whatever the program's locale (the C locale too).
// The extracted image may not exceed MaxImageSize (4 GiB, what the image's 32-bit
// positions address, plus its MD5 trailer) nor the folder's free space; it is checked
// against both before and while it streams. It holds exactly the bytes the archive
// holds: an item that ends before the size it declares is refused, never padded. An
// item that breaks any of these, damaged data, or a stop leave no partial file behind.
//
// Thread rules: a TDecompress is used by one thread; separate jobs share nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "flash/file_md5.h"

namespace slabkit {

class TScratchFolder;

// The largest image an unpack extracts.
inline constexpr uint64_t kMaxImageSize = (uint64_t(1) << 32) + kMd5TrailerSize;

class TDecompress {
  public:
    std::string ArchiveFile;  // path of the package
    std::string DestFolder;   // created (with parents) when the image is extracted
    uint64_t MaxImageSize = kMaxImageSize;

    // `packageType` ".zip" or ".rar" (from DetectPackageType). Returns the extracted
    // image's path, DestFolder + "/" + the stored name (sub-folders created), or empty
    // when the type is another, the archive cannot be read or holds no image, or the
    // image could not be extracted whole (then Failed is set). Never throws.
    std::string Unpack(const std::string& packageType, std::stop_token stop = {});

    // Set by Unpack when the image item was found but could not be extracted whole
    // (damaged, truncated or short data, too large, disk full, stopped); its partial file is
    // removed. `Reason` says why, for the trace and the log.
    bool Failed = false;
    std::string Reason;
};

struct FUnpackResult {
    // False when the image item was found but could not be extracted whole, or no
    // scratch folder could be made; `reason` says why.
    bool ok = false;
    std::string imagePath;  // empty when the package holds no image
    std::string reason;
    // The private folder that holds the image; removed with its last owner.
    std::shared_ptr<TScratchFolder> folder;
};

// Unpacks `packagePath` into a fresh scratch folder (scratch_folder.h). A failed or
// empty unpack keeps no folder.
FUnpackResult UnpackPackage(const std::string& packagePath, const std::string& packageType,
                            std::stop_token stop = {});

}  // namespace slabkit
