// The firmware image file as packers lay it out, as pure code: parsers over byte buffers
// and the plan of what the writer sends where. No I/O here; the image check
// (image_check.h) reads the file and feeds these functions.
//
// Layout (little-endian):
//   RKFW header, 102 bytes at 0: "RKFW", header length, version, code, build date, the
//     chip code at 0x15, the loader (RKBOOT) at 0x19/0x1D (offset, length) and the
//     update image (RKAF) at 0x21/0x25 (offset, length).
//   RKAF update image at that offset: a 2048-byte header ("RKAF", the length of
//     everything it covers, model, id, manufacturer, version, the entry count at 136, up
//     to 16 entries of 112 bytes from 140), the entries' data, and its RKCRC (crc32.h)
//     over `length` bytes, stored in the 4 bytes after them.
//   An entry: name (32 bytes, NUL-ended), file name (32), 28 reserved, then at 92 the
//     partition's size in sectors (nand_size), at 96 the data's position counted from the
//     RKAF header, at 100 the partition's first sector (nand_addr; 0xFFFFFFFF for items
//     that are no partition: package-file, bootloader, scripts), at 104 the padded size,
//     at 108 the data's size in bytes.
//   Often an MD5 trailer: 32 hexadecimal digits of the MD5 of every byte before them.
//
// The parameter entry's data is the block the loader reads: "PARM", the text's length L,
// the text, and the text's RKCRC; L + 12 bytes in all. Its text's `mtdparts` is the
// partition layout the tablet boots from, so it, not the RKAF table, decides where a
// partition may go: every written entry must start at its mtdparts partition and fit it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/loader/loader_protocol.h"
#include "flash/parameter_text.h"

namespace slabkit {

// Every write to the tablet is one block of kBlockSize bytes (loader_protocol.h).
inline constexpr uint8_t kSectorsPerBlock = kBlockSectors;
inline constexpr size_t kImageHeaderSize = 102;
inline constexpr size_t kTableHeaderSize = 2048;
inline constexpr size_t kPartitionEntryCount = 16;
inline constexpr size_t kPartitionEntrySize = 112;
inline constexpr size_t kFirstEntryOffset = 140;
inline constexpr size_t kPartitionNameSize = 32;
inline constexpr uint32_t kImageMagic = 0x57464B52;      // "RKFW"
inline constexpr uint32_t kTableMagic = 0x46414B52;      // "RKAF"
inline constexpr uint32_t kParameterMagic = 0x4D524150;  // "PARM"
// nand_addr of an item that is no partition.
inline constexpr uint32_t kNotAPartition = 0xFFFFFFFF;
// The loader reads its parameter from a copy at 1024-sector steps from sector 0 (0x0000
// up to 0x1C00); the five copies at 0 to 128 are kept as well. Copies that would reach
// into the first partition are left out.
inline constexpr std::array<uint32_t, 5> kParameterFirstLbas = {0, 32, 64, 96, 128};
inline constexpr uint32_t kParameterCopyStep = 0x400;
inline constexpr uint32_t kParameterCopyCount = 8;

struct FImageHeader {
    uint32_t magic = 0;  // "RKFW"
    uint16_t headerLength = 0;
    uint32_t version = 0;  // major << 24 | minor << 16 | revision
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint32_t chip = 0;  // the chip code (rk_chip.h: 0x50 RK29xx)
    uint32_t loaderOffset = 0;
    uint32_t loaderLength = 0;
    uint32_t tablePosition = 0;  // the RKAF update image's offset
    uint32_t tableLength = 0;
};

struct FPartitionEntry {
    std::string name;       // up to the NUL (or 32 bytes), lower-cased
    std::string fileName;   // as stored, up to the NUL (or 32 bytes)
    uint32_t nandSize = 0;  // partition size in sectors, as the packer took it from mtdparts
    uint32_t position = 0;  // relative to the RKAF header
    uint32_t lba = 0;       // nand_addr: the partition's first sector, or kNotAPartition
    uint32_t paddedSize = 0;
    uint32_t size = 0;  // bytes of data
};

struct FPartitionTable {
    uint32_t tag = 0;     // "RKAF"
    uint32_t length = 0;  // bytes the RKCRC covers, from the header's start
    std::string model;
    std::string id;
    std::string manufacturer;
    uint32_t version = 0;
    uint32_t count = 0;  // entries in use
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
    uint32_t lba = 0;           // first sector (the parameter: FImagePlan::parameterLbas)
    uint32_t byteCount = 0;     // bytes read from the image (the parameter: its L + 12)
    uint64_t filePosition = 0;  // entry position + table position
    uint32_t nandSize = 0;      // the entry's nand_size (sectors)
};

// An entry of the table the writer does not send, and why, for the log and the CLI.
struct FSkippedEntry {
    std::string name;
    std::string fileName;
    std::string reason;
};

enum class FPlanError {
    None,
    TooManyEntries,     // the entry count is above 16
    ParameterTooLarge,  // the parameter data does not fit one block
    PositionOverflow,   // position + table position (+ size) beyond 32 bits
    LbaOverflow,        // the partition's last sector beyond 32 bits
    TotalOverflow,      // the sizes add up beyond 32 bits
    // Found by CheckPlan, on a plan that PlanImage accepted:
    DataPastEnd,        // the entry's data does not lie wholly inside the file
    NoParameter,        // no "parameter" entry
    SecondEntry,        // a partition (or the parameter) named twice
    NotInMtdParts,      // a written partition the parameter's mtdparts does not name
    WrongPlace,         // it does not start where mtdparts puts it
    TooLarge,           // it does not fit its mtdparts partition (or its nand_size)
    OverlapsParameter,  // a partition's sectors reach into the parameter's copies
    Overlap,            // two partitions' sectors overlap
};

// A short text for traces and logs ("parameter entry larger than one block").
const char* PlanErrorText(FPlanError error);

struct FImagePlan {
    FPlanError error = FPlanError::None;
    std::string errorEntry;              // name of the entry that failed, for traces
    uint32_t total = 0;                  // `Total`: bytes the writer will read from the image
    std::vector<FWriteStep> steps;       // selected entries, size-0 ones included
    std::vector<FSkippedEntry> skipped;  // entries not written, in table order
    // Where the parameter block goes (set by CheckPlan from mtdparts).
    std::vector<uint32_t> parameterLbas;
    // Blocks that will be sent to the tablet (one per parameter copy).
    uint64_t BlockCount() const;
};

// The sizing pass: selects the entries, sums `Total` and refuses entries the writer
// could not handle without reading or writing past a buffer or wrapping an address.
// The parameter's byte count is taken as its entry's size here; CheckPlan sets it to
// the block's own length once the block is read.
FImagePlan PlanImage(const FImageHeader& header, const FPartitionTable& table);

// One past the last sector a plan writes (at least the parameter copies' end).
uint64_t PlanEndSector(const FImagePlan& plan);

// What CheckPlan found wrong; error None when nothing.
struct FPlanProblem {
    FPlanError error = FPlanError::None;
    std::string entry;   // the entry concerned (the first of two for an overlap)
    std::string detail;  // positions and sizes, for traces and logs
};

// The layout rules a plan must keep before anything is written: every selected entry's
// data lies inside a file of `fileSize` bytes; exactly one parameter entry and no
// partition twice; every written partition starts where `layout` (the parameter's
// mtdparts) puts it and fits it, and its nand_size; the parameter's copies stay before
// the first partition; the written sectors (whole blocks) of the partitions stay clear
// of the parameter copies and of each other. Empty entries write nothing and are not
// checked. Sets `parameterLbas`, and the parameter step's byte count to
// `parameterBlockLength` (the L + 12 bytes of its block).
FPlanProblem CheckPlan(FImagePlan& plan, uint64_t fileSize, const FMtdLayout& layout,
                       uint32_t parameterBlockLength);

// The parameter block as the loader reads it.
struct FParameterBlock {
    bool magicOk = false;
    uint32_t length = 0;    // the length field as stored
    bool lengthOk = false;  // 12 + length fits the bytes given
    std::string text;       // empty when the length does not fit
    uint32_t storedCrc = 0;
    uint32_t computedCrc = 0;
    bool ChecksumMatches() const { return magicOk && lengthOk && storedCrc == computedCrc; }
    // The block's own bytes: "PARM", length, text and checksum.
    uint32_t BlockLength() const { return length + 12; }
};
// `block` holds `size` bytes (at most one block).
FParameterBlock ParseParameterBlock(const uint8_t* block, size_t size);

// Builds a parameter partition's data as it lies in an image: "PARM", length, text,
// checksum (little-endian).
std::vector<uint8_t> MakeParameterData(const std::string& text);

}  // namespace slabkit
