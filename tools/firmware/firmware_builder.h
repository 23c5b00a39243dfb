// Builds firmware image files for tests and benchmarks: valid ones with deterministic
// partition contents (optionally ending in the 32-digit MD5 trailer), and broken ones
// (zero magic, zero table tag, positions past the file, oversized parameter entries,
// truncated files, wrong checksums).
//
// Layout of a built image: the 102-byte header at 0 (padded to 512), the partition table
// header at 512, then each entry's data in entry order, 512-byte aligned; the parameter
// entry's data is "PARM", length, text, followed by its 4 checksum bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slabkit::firmware {

struct FPartLayout {
    std::string name;  // stored as given (case kept)
    uint32_t lba = 0;
    uint32_t size = 0;  // data bytes; ignored for "parameter" (taken from the text)
    // Broken images: values written to the table instead of the real ones.
    std::optional<uint32_t> declaredSize;
    std::optional<uint32_t> declaredPosition;
};

struct FImageLayout {
    std::vector<FPartLayout> parts;  // at most 16, in table order
    std::string parameterText = "FIRMWARE_VER:4.0.4\nMACHINE_MODEL:Slab7\nCMDLINE:console=ttyS1\n";
    uint32_t seed = 1;
    uint32_t magic = 0x57464B52;  // "RKFW"
    uint32_t tableTag = 0x30464B52;
    std::optional<uint32_t> declaredTablePosition;
    std::optional<uint64_t> truncateAt;  // cut the file to this many bytes
    bool badParameterChecksum = false;
    bool md5Trailer = false;  // append the MD5 of the whole file as 32 lower-case digits
};

inline constexpr uint32_t kTablePosition = 512;

// Parameter, misc (empty), kernel, boot, recovery, system, userdata (skipped by the
// writer), with `systemSize` bytes of system.
FImageLayout StandardLayout(uint32_t systemSize = 1 << 20, uint32_t seed = 1);

// Content of a partition: deterministic bytes from seed, name and position.
void FillPartData(uint32_t seed, const std::string& name, uint64_t offset, uint8_t* out,
                  size_t size);

// Writes the image; false with `error` set when the file cannot be written.
bool WriteImageFile(const std::string& path, const FImageLayout& layout,
                    std::string* error = nullptr);

// What a correct writer leaves on the tablet for one entry: its first sector and bytes
// (data padded with 0xFF to whole blocks; the parameter block zero-padded to one block,
// the same at each of its five sectors). Empty for skipped and size-0 entries.
struct FExpectedWrite {
    std::string name;
    std::vector<uint32_t> lbas;  // five for the parameter, one otherwise
    std::vector<uint8_t> bytes;
};
std::vector<FExpectedWrite> ExpectedWrites(const FImageLayout& layout);

}  // namespace slabkit::firmware
