/*
 * Extracts fields from a raw header block by scanning it line by line. ForEachHeader drives
 * HeaderValue, which stops at the first match, and HeaderValues, which collects every match, and
 * each value passes through FieldValue first. The other helpers read the status line and parse
 * Content-Range numbers without exceptions, reporting 0 or false on malformed text.
 */
#include "download/http/http_headers.h"

#include <strings.h>

namespace slabkit {
namespace {

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// A value as the program may use it: trimmed, and a CR or NUL inside it (libcurl passes
// a bare CR through) made a blank, as HTTP asks of a recipient. Values go back into
// later requests (cookies, If-Range), where a CR would start a header line of the
// server's choosing.
std::string FieldValue(std::string value) {
    for (char& c : value) {
        if (c == '\r' || c == '\0') c = ' ';
    }
    return Trim(value);
}

template <typename Visit>
void ForEachHeader(const std::string& block, const std::string& name, Visit visit) {
    size_t pos = 0;
    while (pos < block.size()) {
        size_t end = block.find('\n', pos);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(pos, end - pos);
        // Lines split on LF only; the CR of a CR LF ending becomes a blank in FieldValue and is
        // trimmed away.
        pos = end + 1;
        size_t colon = line.find(':');
        // The colon must follow the name directly, so "Content-Length :" or a longer name such as
        // "Content-Length-X:" does not match.
        if (colon == std::string::npos || colon != name.size()) continue;
        if (strncasecmp(line.c_str(), name.c_str(), name.size()) != 0) continue;
        if (!visit(FieldValue(line.substr(colon + 1)))) return;
    }
}

}  // namespace

std::string HeaderValue(const std::string& block, const std::string& name) {
    std::string value;
    ForEachHeader(block, name, [&](const std::string& v) {
        value = v;
        return false;
    });
    return value;
}

std::vector<std::string> HeaderValues(const std::string& block, const std::string& name) {
    std::vector<std::string> values;
    ForEachHeader(block, name, [&](const std::string& v) {
        values.push_back(v);
        return true;
    });
    return values;
}

std::string StatusCodeOf(const std::string& block) {
    size_t space = block.find(' ');
    size_t lineEnd = block.find_first_of("\r\n");
    // A first space beyond the end of the first line means the status line holds no code.
    if (space == std::string::npos || space > lineEnd) return {};
    size_t end = block.find_first_of(" \r\n", space + 1);
    // With no later blank or line break, the rest of the block is taken as the code.
    return block.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
}

std::string ReasonPhraseOf(const std::string& block) {
    std::string line = block.substr(0, block.find_first_of("\r\n"));
    size_t codeStart = line.find(' ');
    if (codeStart == std::string::npos) return {};
    size_t phraseStart = line.find(' ', codeStart + 1);
    if (phraseStart == std::string::npos) return {};
    return Trim(line.substr(phraseStart + 1));
}

uint64_t ParseHeaderNumber(const std::string& text) {
    // Twenty digits could overflow, while 19 nines (9999999999999999999) still fit below 2^64,
    // about 1.8e19.
    if (text.empty() || text.size() > 19) return 0;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

uint64_t ContentRangeTotal(const std::string& contentRange) {
    size_t slash = contentRange.find_last_of("/\\");
    if (slash == std::string::npos) return 0;
    return ParseHeaderNumber(Trim(contentRange.substr(slash + 1)));
}

bool ContentRangeStart(const std::string& contentRange, uint64_t& first) {
    std::string text = Trim(contentRange);
    if (text.rfind("bytes ", 0) != 0) return false;
    size_t dash = text.find('-', 6);
    if (dash == std::string::npos) return false;
    std::string digits = text.substr(6, dash - 6);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    first = ParseHeaderNumber(digits);
    // A result of 0 is ambiguous, so it is accepted only when the digits are exactly "0"; "bytes
    // 500-999/1000" gives first 500.
    return digits == "0" || first != 0;
}

}  // namespace slabkit
