/*
 * Small text helpers: trimming, strict decimal parsing, size and speed labels, splitting and path
 * pieces. Sizes use the largest binary unit the value strictly exceeds, so exactly 1024 bytes
 * shows as "1024B", and anything above a unit prints with two decimals through Fixed2.
 */
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/UGlobal.h"
#include "foundation/ascii_text.h"

namespace slabkit {
namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1048576;
constexpr int64_t kGiB = 1073741824;

// "%.2f" rounds exact ties to even (the values here are sums of powers of two, so
// ties such as 1.125 really occur).
std::string Fixed2(double value, const char* suffix) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f%s", value, suffix);
    return buffer;
}

}  // namespace

std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

int ParseDecimal(const std::string& text) {
    if (text.empty()) return 0;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return 0;
    // Only an optional sign followed by digits is accepted, so " 12", "1.5" and "-" all give 0
    // rather than a partial number; values outside int also give 0.
    for (size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return 0;
    }
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
    return static_cast<int>(value);
}

bool IsTabletVendorId(const std::string& vendorId) {
    const std::string lower = AsciiLower(vendorId);
    return lower == "2207" || lower == "0bb4" || lower == "071b" || lower == "18d1";
}

std::string FormatSize(int64_t bytes) {
    if (bytes > kGiB) return Fixed2(static_cast<double>(bytes) / kGiB, "G");
    if (bytes > kMiB) return Fixed2(static_cast<double>(bytes) / kMiB, "M");
    if (bytes > kKiB) return Fixed2(static_cast<double>(bytes) / kKiB, "K");
    if (bytes > 0) return std::to_string(bytes) + "B";
    return "0B";
}

std::string FormatTaskSize(int64_t bytes) {
    if (bytes > kGiB) return Fixed2(static_cast<double>(bytes) / kGiB, "G");
    if (bytes > kMiB) return Fixed2(static_cast<double>(bytes) / kMiB, "M");
    if (bytes > kKiB) return Fixed2(static_cast<double>(bytes) / kKiB, "K");
    if (bytes > 0) return std::to_string(bytes) + "字节";
    return "未知";
}

std::string FormatSpeed(double bytesPerSecond) {
    if (!std::isfinite(bytesPerSecond)) bytesPerSecond = 0;  // a rate from a zero interval
    if (bytesPerSecond > kGiB) return Fixed2(bytesPerSecond / kGiB, "G/S");
    if (bytesPerSecond > kMiB) return Fixed2(bytesPerSecond / kMiB, "M/S");
    if (bytesPerSecond > kKiB) return Fixed2(bytesPerSecond / kKiB, "K/S");
    // std::nearbyint uses the default rounding mode: to nearest, ties to even.
    return std::to_string(static_cast<long long>(std::nearbyint(bytesPerSecond))) + "字节/S";
}

void SplitText(const std::string& text, const std::string& separator,
               std::vector<std::string>& list) {
    // Entries are appended without clearing the list; an empty text adds nothing, and a separator
    // at the end adds no trailing empty entry: "a,,b," split at "," gives "a", "", "b".
    if (text.empty()) return;
    if (separator.empty()) {
        list.push_back(text);
        return;
    }
    size_t cut = 0;
    for (size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, cut)) {
        list.push_back(text.substr(cut, at - cut));
        cut = at + separator.size();
    }
    if (cut < text.size()) list.push_back(text.substr(cut));
}

int LastPos(const std::string& needle, const std::string& text) {
    if (needle.empty()) return 0;
    size_t at = text.rfind(needle);
    // The position is 1-based, with 0 meaning not found: LastPos("/", "a/b/c") is 4.
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

std::tm UnixTimeToDateTime(int64_t seconds) {
    std::tm result{};
    const time_t value = static_cast<time_t>(seconds);
    // gmtime_r gives broken-down UTC time, no local zone; tm_year counts from 1900 and tm_mon from
    // 0.
    gmtime_r(&value, &result);
    return result;
}

std::string GetFileExt(const std::string& name) {
    size_t dot = name.rfind('.');
    // The extension keeps its dot and starts at the last dot anywhere in the name, so
    // "dir.v2/file" gives ".v2/file".
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string GetUrlFileName(const std::string& url) {
    size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string GetPathFileName(const std::string& path) {
    // Both slash kinds split here, unlike GetUrlFileName, which cuts only at '/'.
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace slabkit
