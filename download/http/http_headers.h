// Reading fields out of a raw response header block (lines ending in CR LF or LF).
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace slabkit {

// Value of the first header `name` (case-insensitive), trimmed; empty when absent. A CR
// or NUL inside a value reads as a blank, so no value carries a line break further.
std::string HeaderValue(const std::string& block, const std::string& name);
// Values of every header `name`, in order.
std::vector<std::string> HeaderValues(const std::string& block, const std::string& name);
// Status code of the block's status line ("HTTP/1.1 206 Partial Content" -> "206").
std::string StatusCodeOf(const std::string& block);
// Reason phrase of the block's status line ("Partial Content"); empty when none.
std::string ReasonPhraseOf(const std::string& block);

// A text made only of decimal digits that fits 64 bits; 0 otherwise.
uint64_t ParseHeaderNumber(const std::string& text);

// The total of a Content-Range value: the number after its last "/" or "\", 0 when
// not a number ("*").
uint64_t ContentRangeTotal(const std::string& contentRange);
// The first byte position of "bytes FIRST-LAST/TOTAL"; false when not in that form.
bool ContentRangeStart(const std::string& contentRange, uint64_t& first);

}  // namespace slabkit
