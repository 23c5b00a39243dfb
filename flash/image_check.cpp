/*
 * Checks a firmware image in stages, in order: the header, the RKAF table, the plan from
 * PlanImage, the parameter block and its text, CheckPlan against that layout, the stored RKCRC and
 * any MD5 trailer, and last, when asked for, both digests in one pass through ComputeDigests. The
 * first failing rule ends the check through Refuse, which sets the status, the entry and a reason.
 * The returned FImageCheck keeps whatever was parsed up to that point. OpenCheckedImage runs the
 * same check on a shared open file, so a later reader can use that same descriptor.
 */
#include "flash/image_check.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "flash/crc32.h"
#include "flash/file_md5.h"
#include "flash/image_file.h"
#include "foundation/ascii_text.h"
#include "foundation/byte_order.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

// Digests are read 1 MiB at a time, so the buffer stays the same size whatever the image size.
constexpr size_t kDigestChunk = 1 << 20;

// Gives at least eight upper-case hex digits after "0x", e.g. 0x1A gives "0x0000001A"; 24 chars
// hold the prefix, 16 digits and the terminator.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

// Writes the refusal into the caller's check and returns that same object, so each stage can
// `return Refuse(...)`; with an empty entry the trace shows the reason alone.
FImageCheck& Refuse(FImageCheck& check, ImageCheckStatus status, const std::string& entry,
                    const std::string& reason) {
    check.status = status;
    check.entry = entry;
    check.reason = reason;
    Trace("image refused: " + check.Describe());
    return check;
}

// The parameter block's own layout; empty when it holds.
std::string ParameterProblem(const FParameterBlock& block, uint32_t available) {
    // The tests run magic, then length, then checksum, so only the first problem is reported;
    // `available` is the byte count actually read and only appears in the message.
    if (!block.magicOk) return "the parameter block does not start with \"PARM\"";
    if (!block.lengthOk) {
        return "the parameter length " + std::to_string(block.length) +
               " does not fit its entry (" + std::to_string(available) +
               " bytes with the checksum)";
    }
    if (block.storedCrc != block.computedCrc) {
        return "the parameter checksum " + Hex(block.storedCrc) + " does not match its text (" +
               Hex(block.computedCrc) + ")";
    }
    return "";
}

// Output of ComputeDigests; md5 is lower-case hex.
struct Digests {
    std::string md5;  // empty when not asked for
    uint32_t crc = 0;
};

// One read of the file: the MD5 of [0, md5Length) (when md5Length > 0) and the RKCRC of
// [crcStart, crcStart + crcLength), which lies inside the first range or after it.
bool ComputeDigests(const TImageFile& file, uint64_t md5Length, uint64_t crcStart,
                    uint64_t crcLength, std::stop_token stop, Digests& out, std::string& error) {
    // A context is made only when an MD5 is wanted; a null `md5` later means out.md5 is left as it
    // was.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md5(nullptr, EVP_MD_CTX_free);
    if (md5Length > 0) {
        md5.reset(EVP_MD_CTX_new());
        if (!md5 || EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1) {
            error = "MD5 is not available";
            return false;
        }
    }
    const uint64_t crcEnd = crcStart + crcLength;
    // The MD5 needs everything from 0; the CRC alone only its own range.
    uint64_t position = md5Length > 0 ? 0 : crcStart;
    // The read stops at whichever range ends later: md5Length 1000 with a CRC over [200, 700)
    // reads [0, 1000), while md5Length 0 reads only [200, 700).
    const uint64_t end = std::max(md5Length, crcEnd);
    std::vector<uint8_t> buffer(kDigestChunk);
    uint32_t crc = 0;
    while (position < end) {
        // Stop is checked once per chunk, so it takes effect within one 1 MiB read.
        if (stop.stop_requested()) {
            error = "stopped";
            return false;
        }
        const size_t n = size_t(std::min<uint64_t>(buffer.size(), end - position));
        if (!file.ReadExactly(position, buffer.data(), n, &error)) return false;
        // Only the part of the chunk before md5Length is hashed: with md5Length 1,500,000, the
        // chunk at 1,048,576 gives 451,424 bytes.
        if (position < md5Length) {
            const size_t take = size_t(std::min<uint64_t>(n, md5Length - position));
            if (EVP_DigestUpdate(md5.get(), buffer.data(), take) != 1) {
                error = "MD5 failed";
                return false;
            }
        }
        // Feeds the CRC only the overlap of this chunk with its range; e.g. chunk [0, 1048576) and
        // range [8192, 10000) feed bytes 8192 to 9999. The running value is passed back in, so the
        // CRC continues across chunks from 0.
        const uint64_t from = std::max(position, crcStart);
        const uint64_t to = std::min(position + n, crcEnd);
        if (from < to) crc = Crc32(buffer.data() + (from - position), size_t(to - from), crc);
        position += n;
    }
    out.crc = crc;
    if (md5) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(md5.get(), digest, &length) != 1) {
            error = "MD5 failed";
            return false;
        }
        // Lower-case hex; the trailer is compared ignoring ASCII case, so a stored upper-case
        // trailer still matches.
        static constexpr char kHex[] = "0123456789abcdef";
        out.md5.clear();
        for (unsigned int i = 0; i < length; ++i) {
            out.md5 += kHex[digest[i] >> 4];
            out.md5 += kHex[digest[i] & 0xF];
        }
    }
    return true;
}

}  // namespace

std::string FImageCheck::Describe() const {
    return entry.empty() ? reason : "entry '" + entry + "': " + reason;
}

// The TImageFile closes when this returns; OpenCheckedImage keeps it open instead.
FImageCheck CheckImage(const std::string& path, const FImageCheckOptions& options,
                       std::stop_token stop) {
    TImageFile file(path);
    return CheckImage(file, options, stop);
}

FImageCheck CheckImage(const TImageFile& file, const FImageCheckOptions& options,
                       std::stop_token stop) {
    FImageCheck check;
    // A path that exists but is not a regular file gives NotAFile; every other open failure gives
    // CannotOpen.
    if (!file.IsOpen()) {
        const FPathKind& why = file.OpenFailure();
        return Refuse(
            check,
            why.kind == PathKind::Other ? ImageCheckStatus::NotAFile : ImageCheckStatus::CannotOpen,
            "", why.reason);
    }
    check.fileSize = file.Size();
    std::string error;

    std::array<uint8_t, kImageHeaderSize> headerBytes{};
    // A file too short for the header counts as Damaged, not NotAnImage.
    if (!file.ReadExactly(0, headerBytes.data(), headerBytes.size(), &error)) {
        return Refuse(check, ImageCheckStatus::Damaged, "",
                      "the image header is cut short: " + error);
    }
    check.header = ParseImageHeader(headerBytes.data());
    if (check.header.magic != kImageMagic)
        return Refuse(check, ImageCheckStatus::NotAnImage, "",
                      "the file does not start with \"RKFW\"");

    std::array<uint8_t, kTableHeaderSize> tableBytes{};
    if (!file.ReadExactly(check.header.tablePosition, tableBytes.data(), tableBytes.size(),
                          &error)) {
        return Refuse(check, ImageCheckStatus::Damaged, "",
                      "the update image (RKAF) at " + Hex(check.header.tablePosition) +
                          " is cut short: " + error);
    }
    check.table = ParsePartitionTable(tableBytes.data());
    // Set before the tag test, so a refused result still shows that the table bytes were read.
    check.tableRead = true;
    if (check.table.tag != kTableMagic)
        return Refuse(check, ImageCheckStatus::NotAnImage, "",
                      "no update image (\"RKAF\") at " + Hex(check.header.tablePosition));
    // The RKCRC follows the bytes the RKAF's length covers.
    const uint64_t crcEnd = uint64_t(check.header.tablePosition) + check.table.length;
    // The length must cover at least the table header and leave 4 checksum bytes inside the file:
    // tablePosition 0x800 with length 0x1000 needs a fileSize of at least 0x1804. The sum is taken
    // in 64 bits.
    if (check.table.length < kTableHeaderSize || crcEnd + 4 > check.fileSize) {
        return Refuse(check, ImageCheckStatus::Damaged, "",
                      "the update image's length " + std::to_string(check.table.length) +
                          " and its checksum do not fit the file (" +
                          std::to_string(check.fileSize) + " bytes)");
    }

    check.plan = PlanImage(check.header, check.table);
    if (check.plan.error != FPlanError::None) {
        return Refuse(check, ImageCheckStatus::Damaged, check.plan.errorEntry,
                      PlanErrorText(check.plan.error));
    }

    // The parameter block: its own layout, then the mtdparts of its text.
    uint32_t parameterBlockLength = 0;
    // Only the first parameter step is read here; parameterRead makes any later ones skip.
    for (const FWriteStep& step : check.plan.steps) {
        if (!step.parameter || check.parameterRead) continue;
        // Packers differ on whether the entry's size counts the 4 checksum bytes: read
        // what the larger reading needs, as far as the file goes.
        const uint64_t available = std::min<uint64_t>(
            uint64_t(step.byteCount) + 4,
            check.fileSize > step.filePosition ? check.fileSize - step.filePosition : 0);
        // Capped at kBlockSize and at the file's end: byteCount 1020 with 2000 bytes left reads
        // 1024, and with only 500 left reads 500.
        std::vector<uint8_t> block(size_t(std::min<uint64_t>(available, kBlockSize)));
        if (!file.ReadExactly(step.filePosition, block.data(), block.size(), &error)) {
            return Refuse(check, ImageCheckStatus::Damaged, step.name, error);
        }
        check.parameter = ParseParameterBlock(block.data(), block.size());
        check.parameterRead = true;
        const std::string wrong = ParameterProblem(check.parameter, uint32_t(block.size()));
        if (!wrong.empty()) return Refuse(check, ImageCheckStatus::Damaged, step.name, wrong);
        // Passed to CheckPlan below.
        parameterBlockLength = check.parameter.BlockLength();
        check.parameterInfo = ParseParameterText(check.parameter.text);
        if (!check.parameterInfo.layout) {
            return Refuse(check, ImageCheckStatus::Damaged, step.name,
                          check.parameterInfo.layoutError);
        }
    }
    // When no parameter step was read, CheckPlan gets an empty FMtdLayout and a block length of 0.
    const FPlanProblem problem =
        CheckPlan(check.plan, check.fileSize, check.parameterInfo.layout.value_or(FMtdLayout{}),
                  parameterBlockLength);
    if (problem.error != FPlanError::None) {
        return Refuse(check, ImageCheckStatus::Damaged, problem.entry,
                      std::string(PlanErrorText(problem.error)) + ": " + problem.detail);
    }

    // The stored RKCRC is read even when digests are skipped; tableCrc then stays NotVerified.
    std::array<uint8_t, 4> storedCrc{};
    if (!file.ReadExactly(crcEnd, storedCrc.data(), storedCrc.size(), &error))
        return Refuse(check, ImageCheckStatus::Damaged, "", error);
    check.tableCrcStored = ReadLe32(storedCrc.data());
    // A trailer is taken only when the last kMd5TrailerSize bytes read as MD5 text; otherwise
    // `trailer` stays Absent and no MD5 is computed.
    if (check.fileSize >= kMd5TrailerSize) {
        std::string trailer(kMd5TrailerSize, '\0');
        if (!file.ReadExactly(check.fileSize - kMd5TrailerSize,
                              reinterpret_cast<uint8_t*>(trailer.data()), trailer.size(), &error)) {
            return Refuse(check, ImageCheckStatus::Damaged, "", error);
        }
        if (IsMd5Text(trailer)) {
            check.trailerText = trailer;
            check.trailer = Md5TrailerState::NotVerified;
        }
    }
    // With verifyDigests off, the status is still Ok while `trailer` and `tableCrc` report
    // NotVerified.
    if (options.verifyDigests) {
        const uint64_t md5Length =
            check.trailer == Md5TrailerState::NotVerified ? check.fileSize - kMd5TrailerSize : 0;
        Digests digests;
        if (!ComputeDigests(file, md5Length, check.header.tablePosition, check.table.length, stop,
                            digests, error)) {
            // A stop is reported as Stopped and any other failure as Damaged.
            return Refuse(
                check,
                stop.stop_requested() ? ImageCheckStatus::Stopped : ImageCheckStatus::Damaged, "",
                "digests not computed: " + error);
        }
        check.tableCrc =
            digests.crc == check.tableCrcStored ? TableCrcState::Matches : TableCrcState::Mismatch;
        if (md5Length > 0) {
            check.trailer = EqualsIgnoringAsciiCase(digests.md5, check.trailerText)
                                ? Md5TrailerState::Matches
                                : Md5TrailerState::Mismatch;
        }
        // When both digests fail, the MD5 mismatch is the one reported.
        if (check.trailer == Md5TrailerState::Mismatch) {
            return Refuse(check, ImageCheckStatus::Damaged, "",
                          "the MD5 trailer " + check.trailerText + " does not match the image (" +
                              digests.md5 + ")");
        }
        if (check.tableCrc == TableCrcState::Mismatch) {
            return Refuse(check, ImageCheckStatus::Damaged, "",
                          "the update image's checksum " + Hex(check.tableCrcStored) +
                              " does not match its " + std::to_string(check.table.length) +
                              " bytes (" + Hex(digests.crc) + ")");
        }
    }
    check.status = ImageCheckStatus::Ok;
    return check;
}

std::shared_ptr<const FCheckedImage> OpenCheckedImage(const std::string& path,
                                                      std::stop_token stop) {
    auto checked = std::make_shared<FCheckedImage>();
    auto file = std::make_shared<TImageFile>(path);
    checked->check = CheckImage(*file, {}, stop);
    // The file is kept only when it opened, so a null `file` marks an open failure; the check is
    // returned in every case.
    if (file->IsOpen()) checked->file = std::move(file);
    return checked;
}

}  // namespace slabkit
