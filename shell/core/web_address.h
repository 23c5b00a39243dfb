// Which addresses the program may hand to the user's browser or offer as a download
// page: only web addresses. Anything else (file:, javascript:, a bare path, a
// custom scheme that would start another program) is refused by the callers.
#pragma once

#include <string_view>

namespace slabkit {

// True for "http://" or "https://" (scheme in any letter case) followed by at least
// one character, with no blank or control character anywhere.
bool IsWebAddress(std::string_view address);

}  // namespace slabkit
