// Text helpers of the device layer.
#pragma once

#include <string>

namespace slabkit {

// Removes leading and trailing blanks and control characters (every byte up to 0x20,
// CR and LF included).
inline std::string TrimText(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

}  // namespace slabkit
