// Firmware package unpacking: finds the firmware image of a ZIP or RAR (4 or 5) package
// by its content and extracts that item alone into a folder.
//
// The image is chosen among the regular ".img" items (any case) whose data starts with
// "RKFW"; only the first bytes of each ".img" item are read to tell. The one named
// update.img (any case, at any depth) is taken; without one, the only RKFW item. Several
// RKFW items and no update.img, or several named update.img, refuse the package naming
// them; ".img" items none of which starts with RKFW mean the package holds no image.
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
    // when the type is another, the archive cannot be opened or holds no image, or the
    // package was refused (then Failed is set). Never throws.
    std::string Unpack(const std::string& packageType, std::stop_token stop = {});

    // Set by Unpack when the package is refused: its list of items is damaged, the
    // image is not clear (several RKFW items), or the image item could not be extracted
    // whole (damaged, truncated or short data, too large, disk full, stopped); a partial
    // file is removed. `Reason` says why, for the trace and the log; it is also set,
    // with Failed clear, when the package has ".img" items but none is a firmware image.
    bool Failed = false;
    std::string Reason;
};

struct FUnpackResult {
    // False when the package was refused (TDecompress::Failed) or no scratch folder
    // could be made; `reason` says why.
    bool ok = false;
    // Empty when the package holds no image; `reason` then names its ".img" items that
    // are no firmware image, if it has any.
    std::string imagePath;
    std::string reason;
    // The private folder that holds the image; removed with its last owner.
    std::shared_ptr<TScratchFolder> folder;
};

// Unpacks `packagePath` into a fresh scratch folder (scratch_folder.h). A failed or
// empty unpack keeps no folder.
FUnpackResult UnpackPackage(const std::string& packagePath, const std::string& packageType,
                            std::stop_token stop = {});

}  // namespace slabkit
