// Firmware package unpacking: finds the first ".img" item of a ZIP or RAR (4 or 5)
// package and extracts that item alone into a folder.
//
// Stored names that are absolute or climb out with ".." never count as the image, so
// nothing is ever written outside the extraction folder; only regular files count.
//
// Thread rules: a TDecompress is used by one thread; separate jobs share nothing.
#pragma once

#include <string>

namespace slabkit {

class TDecompress {
public:
    std::string ArchiveFile;  // path of the package
    std::string DestFolder;   // created (with parents) when the image is extracted

    // `packageType` ".zip" or ".rar" (from DetectPackageType). Returns the extracted
    // image's path, DestFolder + "/" + the stored name (sub-folders created), or empty
    // when the type is another, the archive cannot be read or holds no image. Never
    // throws; a damaged archive or a full disk may leave a partly written file behind,
    // which the caller's type check refuses.
    std::string Unpack(const std::string& packageType);

    // Set by Unpack when the image item was found but could not be extracted whole
    // (damaged or truncated data, checksum error, disk full).
    bool Failed = false;
};

// A new GUID as 32 upper-case hexadecimal digits.
std::string NewGuidText();

// The extraction folder of one unpack: GetTempFolder() + "Tovix/" + NewGuidText().
std::string NewExtractionFolder();

// Unpacks `packagePath` into a fresh extraction folder and replaces it by the image
// path (empty when there was none). False when the image item was found but could not
// be extracted whole.
bool UnpackPackage(std::string& packagePath, const std::string& packageType);

}  // namespace slabkit
