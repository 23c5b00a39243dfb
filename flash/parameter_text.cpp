/*
 * Reads the parameter text a firmware image carries. ParseParameterText walks it line by line and
 * keeps the version, model and maker keys. It also pulls the mtdparts option out of CMDLINE, which
 * ParseMtdParts turns into partitions with first sectors and sizes. ReadHex and Trimmed are the
 * shared scanners.
 */
#include "flash/parameter_text.h"

#include <algorithm>
#include <cctype>

#include "foundation/ascii_text.h"

namespace slabkit {

namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A hexadecimal number with or without "0x" at `at`; advances `at` past it.
std::optional<uint64_t> ReadHex(const std::string& text, size_t& at) {
    // The prefix is skipped even when no digit follows, so "0x" alone yields nothing, the same as
    // no number.
    if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) at += 2;
    const size_t start = at;
    uint64_t value = 0;
    while (at < text.size() && IsHex(text[at])) {
        // 16 hex digits fill 64 bits exactly, so a 17th digit is refused instead of shifting bits
        // out.
        if (at - start >= 16) return std::nullopt;  // beyond 64 bits
        const char c = text[at++];
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        value = value << 4 | uint64_t(digit);
    }
    if (at == start) return std::nullopt;
    return value;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // A line of only blanks trims to empty, which the caller skips.
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

const FMtdPartition* FMtdLayout::Find(const std::string& name) const {
    // When names repeat ignoring case, the first in list order wins.
    for (const FMtdPartition& partition : partitions) {
        if (EqualsIgnoringAsciiCase(partition.name, name)) return &partition;
    }
    return nullptr;
}

uint64_t FMtdLayout::FirstOffset() const {
    if (partitions.empty()) return 0;
    uint64_t first = partitions.front().offset;
    // Offsets given with '@' need not rise, so the lowest is searched for rather than taking the
    // first entry.
    for (const FMtdPartition& partition : partitions) first = std::min(first, partition.offset);
    return first;
}

std::optional<FMtdLayout> ParseMtdParts(const std::string& value, std::string* error) {
    auto fail = [error](const std::string& why) -> std::optional<FMtdLayout> {
        if (error) *error = why;
        return std::nullopt;
    };
    const size_t colon = value.find(':');
    if (colon == std::string::npos) return fail("mtdparts names no device (no ':')");
    FMtdLayout layout;
    layout.device = value.substr(0, colon);
    // Only the first device's list counts: one storage per tablet.
    const size_t semicolon = value.find(';', colon);
    // The list ends at the first ';' after the colon, or at the end of the value.
    const std::string list = value.substr(
        colon + 1, semicolon == std::string::npos ? std::string::npos : semicolon - colon - 1);
    size_t at = 0;
    // Where an entry without '@' starts: the end of the entry before, 0 for the first.
    uint64_t next = 0;
    bool restTaken = false;
    while (at < list.size()) {
        FMtdPartition partition;
        const std::string where = "mtdparts entry " + std::to_string(layout.partitions.size() + 1);
        // A '-' entry takes the rest of the storage, so any entry after it is refused.
        if (restTaken) return fail(where + " follows a partition that takes the rest");
        if (list[at] == '-') {
            partition.toEnd = true;
            restTaken = true;
            ++at;
        } else {
            const std::optional<uint64_t> size = ReadHex(list, at);
            if (!size) return fail(where + ": no size");
            partition.size = *size;
        }
        // For "0x2000@0x2000(misc),0x4000(kernel),-(user)", misc starts at 0x2000. Kernel follows
        // at 0x4000, and user starts at 0x8000 with toEnd set.
        partition.offset = next;
        if (at < list.size() && list[at] == '@') {
            ++at;
            const std::optional<uint64_t> offset = ReadHex(list, at);
            if (!offset) return fail(where + ": no offset after '@'");
            partition.offset = *offset;
        }
        if (at >= list.size() || list[at] != '(') return fail(where + ": no (name)");
        // The name runs to the first ')', so it cannot hold one.
        const size_t close = list.find(')', at);
        if (close == std::string::npos) return fail(where + ": the name has no ')'");
        partition.name = list.substr(at + 1, close - at - 1);
        if (partition.name.empty()) return fail(where + ": empty name");
        at = close + 1;
        // The flag is skipped and not kept in the partition.
        if (list.compare(at, 2, "ro") == 0) at += 2;  // read-only flag
        // Only ',' or the end may follow an entry. A ',' at the very end leaves the loop with no
        // further entry.
        if (at < list.size()) {
            if (list[at] != ',') return fail(where + ": unexpected '" + list.substr(at, 1) + "'");
            ++at;
        }
        // A '-' entry leaves `next` as it was, and nothing may follow it anyway.
        next = partition.toEnd ? next : partition.offset + partition.size;
        layout.partitions.push_back(std::move(partition));
    }
    if (layout.partitions.empty()) return fail("mtdparts lists no partition");
    return layout;
}

FParameterInfo ParseParameterText(const std::string& text) {
    FParameterInfo info;
    std::string mtdparts;
    bool found = false;
    size_t start = 0;
    while (start < text.size()) {
        // Lines end at CR or LF; the empty piece between a CR LF pair is skipped as an empty line.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = Trimmed(line.substr(0, colon));
        const std::string value = Trimmed(line.substr(colon + 1));
        // Keys match case-sensitively; a repeated key keeps its last value.
        if (key == "FIRMWARE_VER") info.firmwareVersion = value;
        if (key == "MACHINE_MODEL") info.model = value;
        if (key == "MANUFACTURER") info.manufacturer = value;
        if (key != "CMDLINE") continue;
        size_t at = value.find("mtdparts=");
        // A word that merely ends in "mtdparts=" is not the option.
        while (at != std::string::npos && at > 0 && value[at - 1] != ' ' && value[at - 1] != '\t')
            at = value.find("mtdparts=", at + 1);
        // A CMDLINE without the option keeps any mtdparts taken from an earlier CMDLINE line; a
        // later one that has it replaces it.
        if (at == std::string::npos) continue;
        at += 9;
        // The value runs to the next blank or tab. With none, find_first_of gives npos and substr
        // takes the rest.
        mtdparts = value.substr(at, value.find_first_of(" \t", at) - at);
        found = true;
    }
    // Only a missing option is reported here; a malformed one gets its reason from ParseMtdParts
    // through layoutError.
    if (!found) {
        info.layoutError = "the parameter's CMDLINE has no mtdparts";
        return info;
    }
    info.layout = ParseMtdParts(mtdparts, &info.layoutError);
    return info;
}

}  // namespace slabkit
