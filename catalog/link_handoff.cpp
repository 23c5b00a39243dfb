/*
 * Turns a handed-over link into a download. DecodeHandOffLink splits off the scheme and the host,
 * and resolves a dotless host through HostOfLinkCode. It then decodes the tail with
 * DecodeLinkBase64, checks the result with IsUtf8 and splits it at its first three slashes,
 * converting the first two fields with DecimalInRange. Base64Digit serves both the filtering and
 * the decoding of the Base64 text. A failed structural test gives an empty optional, while a
 * non-decimal category or page ID throws TLinkConversionError.
 */
#include "catalog/link_handoff.h"

#include "catalog/catalog_texts.h"

namespace slabkit {

namespace {

// Gives the value 0..63 of a standard Base64 digit and -1 for anything else, including "=", which
// DecodeLinkBase64 tests for separately.
int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Each lead byte fixes the sequence length and its payload bits, and each following byte must be
// 10xxxxxx. The assembled code point must not be overlong, above U+10FFFF or a surrogate.
bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Holds the smallest code point each length may carry, indexed by length. For example C0
        // 80 assembles 0 with length 2, which is below 0x80, so that overlong form is refused.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// A decimal integer (optional sign) within [low, high]; nothing otherwise.
std::optional<int64_t> DecimalInRange(const std::string& text, int64_t low, int64_t high) {
    // i skips one leading sign, so only the digits after it are checked.
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // Empty text or a sign alone fails. At most 18 digits keeps stoll below the int64 limit, so it
    // cannot throw here.
    if (i == text.size() || text.size() - i > 18) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    // stoll reads the sign itself.
    const int64_t value = std::stoll(text);
    if (value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace

// The message is the head text, the offending field, then the tail text.
TLinkConversionError::TLinkConversionError(const std::string& value)
    : std::invalid_argument(std::string(texts::kNotAnIntegerHead) + value +
                            texts::kNotAnIntegerTail) {}

std::string DecodeLinkBase64(std::string_view text) {
    std::string kept;
    // Characters outside the alphabet and "=" are dropped, so spaces or line breaks inside the
    // link do not count toward the length test.
    for (char c : text)
        if (Base64Digit(c) >= 0 || c == '=') kept += c;
    // For example "QUJD" keeps four characters and decodes, while "QUJ" keeps three and gives an
    // empty text.
    if (kept.size() % 4 != 0) return {};
    std::string bytes;
    for (size_t group = 0; group < kept.size(); group += 4) {
        uint32_t bits = 0;
        int digits = 0;
        // Digits stop at the first "=" of the group. A group starting with "=" has no digits and
        // is skipped, and groups after a padded one still decode.
        while (digits < 4 && kept[group + digits] != '=') {
            bits = (bits << 6) | uint32_t(Base64Digit(kept[group + digits]));
            ++digits;
        }
        // Padding ends the group: 2 digits carry one byte, 3 carry two.
        if (digits < 2) continue;
        // The shift left-aligns the digits in 24 bits. For "QQ==" the digits are 16 and 16, bits =
        // 1040, and shifting by 12 gives 0x410000, whose top byte is 0x41.
        bits <<= 6 * (4 - digits);
        bytes += char((bits >> 16) & 0xFF);
        if (digits >= 3) bytes += char((bits >> 8) & 0xFF);
        if (digits == 4) bytes += char(bits & 0xFF);
    }
    return bytes;
}

std::optional<TLinkDownload> DecodeHandOffLink(const std::string& text,
                                               const FRemoteServices& services) {
    if (text.size() < 12) return std::nullopt;
    // A scheme of at least five characters before the first "://".
    const size_t separator = text.find("://");
    // A separator at index 5 or more means at least five scheme characters.
    if (separator == std::string::npos || separator < 5) return std::nullopt;
    const size_t hostStart = separator + 3;
    const size_t hostEnd = text.find('/', hostStart);
    if (hostEnd == std::string::npos) return std::nullopt;
    std::string host = text.substr(hostStart, hostEnd - hostStart);
    // Searching from index 1 ignores a leading dot, so ".x" is still treated as a host code. A
    // code the services do not know gives an empty host and no download.
    if (host.find('.', 1) == std::string::npos) {
        host = HostOfLinkCode(services, host);
        if (host.empty()) return std::nullopt;
    }

    // Everything after the slash that ends the host is Base64. A tail of bad length decodes empty,
    // finds no slash below and yields nothing.
    const std::string decoded = DecodeLinkBase64(std::string_view(text).substr(hostEnd + 1));
    if (!IsUtf8(decoded)) return std::nullopt;
    const size_t first = decoded.find('/');
    const size_t second = first == std::string::npos ? first : decoded.find('/', first + 1);
    const size_t third = second == std::string::npos ? second : decoded.find('/', second + 1);
    // Slashes beyond the third stay in the path.
    if (third == std::string::npos) return std::nullopt;

    const std::string categoryText = decoded.substr(0, first);
    const std::string pageIdText = decoded.substr(first + 1, second - first - 1);
    // Both convert as 32-bit numbers; only a signed byte is a category.
    const auto category = DecimalInRange(categoryText, INT32_MIN, INT32_MAX);
    if (!category) throw TLinkConversionError(categoryText);
    const auto pageId = DecimalInRange(pageIdText, INT32_MIN, INT32_MAX);
    if (!pageId) throw TLinkConversionError(pageIdText);
    if (*category < -128 || *category > 127) return std::nullopt;

    TLinkDownload download;
    download.category = static_cast<int8_t>(*category);
    download.pageId = static_cast<int32_t>(*pageId);
    download.title = decoded.substr(second + 1, third - second - 1);
    download.url = "http://" + host + decoded.substr(third);
    return download;
}

}  // namespace slabkit
