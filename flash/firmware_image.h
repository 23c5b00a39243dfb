// The firmware image file ("RKFW") and the parameter block ("PARM"), as pure code:
// parsers over byte buffers and the plan of what the writer sends where. No I/O here;
// the image writer (image_writer.h) reads the file and feeds these functions.
//
// Image layout (little-endian): a 102-byte image header whose 32-bit value at 33 is the
// position of the 2048-byte partition table header; that header holds 16 entries of
// 112 bytes from offset 140 (name up to 96 bytes NUL-ended, data position relative to
// the table header, first LBA, size in bytes at 108).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/loader/loader_protocol.h"

namespace slabkit {

// Every write to the tablet is one block of kBlockSize bytes (loader_protocol.h).
inline constexpr uint8_t kSectorsPerBlock = kBlockSectors;
inline constexpr size_t kImageHeaderSize = 102;
inline constexpr size_t kTableHeaderSize = 2048;
inline constexpr size_t kPartitionEntryCount = 16;
inline constexpr size_t kPartitionEntrySize = 112;
inline constexpr size_t kFirstEntryOffset = 140;
inline constexpr size_t kPartitionNameSize = 96;
// The parameter block goes to these sectors, five identical copies.
inline constexpr std::array<uint32_t, 5> kParameterLbas = {0, 32, 64, 96, 128};
inline constexpr uint32_t kParameterMagic = 0x4D524150;  // "PARM"

struct FImageHeader {
    uint32_t magic = 0;          // "RKFW" in a real image; the writer only needs non-zero
    uint32_t tablePosition = 0;  // file position of the partition table header
};

struct FPartitionEntry {
    std::string name;       // up to the NUL (or 96 bytes), lower-cased
    uint32_t position = 0;  // relative to the partition table header
    uint32_t lba = 0;
    uint32_t size = 0;
};

struct FPartitionTable {
    uint32_t tag = 0;  // must be non-zero
    std::array<FPartitionEntry, kPartitionEntryCount> entries;
};

// `bytes` must hold kImageHeaderSize / kTableHeaderSize bytes (zero-filled when the file
// was shorter).
FImageHeader ParseImageHeader(const uint8_t* bytes);
FPartitionTable ParsePartitionTable(const uint8_t* bytes);

// True for the six partitions the writer sends: parameter, misc, kernel, boot,
// recovery, system (the name already lower-cased).
bool IsWrittenPartition(const std::string& name);

// One selected table entry, in table order.
struct FWriteStep {
    std::string name;
    bool parameter = false;
    uint32_t lba = 0;           // first sector (unused for the parameter: kParameterLbas)
    uint32_t byteCount = 0;     // bytes read from the image: size, or size + 4 for parameter
    uint64_t filePosition = 0;  // entry position + table position
};

enum class FPlanError {
    None,
    ParameterTooLarge,  // size + 4 does not fit one block
    PositionOverflow,   // position + table position (+ size) beyond 32 bits
    LbaOverflow,        // the partition's last sector beyond 32 bits
    TotalOverflow,      // the sizes add up beyond 32 bits
    // Found by CheckPlan, on a plan that PlanImage accepted:
    DataPastEnd,        // the entry's data does not lie wholly inside the file
    NoParameter,        // no "parameter" entry
    SecondParameter,    // more than one "parameter" entry
    OverlapsParameter,  // a partition's sectors reach into the parameter copies (0-159)
    Overlap,            // two partitions' sectors overlap
};

// A short text for traces and logs ("parameter entry larger than one block").
const char* PlanErrorText(FPlanError error);

struct FImagePlan {
    FPlanError error = FPlanError::None;
    std::string errorEntry;         // name of the entry that failed, for traces
    uint32_t total = 0;             // `Total`: bytes the writer will read from the image
    std::vector<FWriteStep> steps;  // selected entries, size-0 ones included
    // Blocks that will be sent to the tablet (five per parameter entry).
    uint64_t BlockCount() const;
};

// The sizing pass: selects the entries, sums `Total` and refuses entries the writer
// could not handle without reading or writing past a buffer or wrapping an address.
FImagePlan PlanImage(const FImageHeader& header, const FPartitionTable& table);

// The sectors the parameter's five copies take: 0 up to here.
inline constexpr uint32_t kParameterSectorsEnd = kParameterLbas.back() + kSectorsPerBlock;

// One past the last sector a plan writes (at least the parameter copies' end).
uint64_t PlanEndSector(const FImagePlan& plan);

// What CheckPlan found wrong; error None when nothing.
struct FPlanProblem {
    FPlanError error = FPlanError::None;
    std::string entry;   // the entry concerned (the first of two for an overlap)
    std::string detail;  // positions and sizes, for traces and logs
};

// The layout rules a plan must keep before anything is written: every selected entry's
// data (position + size, + 4 for the parameter) lies inside a file of `fileSize` bytes;
// exactly one parameter entry; the written sectors of the partitions (whole blocks) stay
// clear of the parameter copies and of each other. Empty entries write nothing and are
// not checked.
FPlanProblem CheckPlan(const FImagePlan& plan, uint64_t fileSize);

// The parameter block as the loader reads it.
struct FParameterBlock {
    bool magicOk = false;
    uint32_t length = 0;    // the length field as stored
    bool lengthOk = false;  // 12 + length fits the block
    std::string text;       // empty when the length does not fit
    uint32_t storedCrc = 0;
    uint32_t computedCrc = 0;
    bool ChecksumMatches() const { return magicOk && lengthOk && storedCrc == computedCrc; }
};
// `block` holds `size` bytes (at most one block).
FParameterBlock ParseParameterBlock(const uint8_t* block, size_t size);

// Builds a parameter partition's data as it lies in an image: "PARM", length, text,
// checksum (little-endian).
std::vector<uint8_t> MakeParameterData(const std::string& text);

}  // namespace slabkit
