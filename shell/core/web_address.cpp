#include "shell/core/web_address.h"

#include <algorithm>

#include "foundation/ascii_text.h"

namespace slabkit {

bool IsWebAddress(std::string_view address) {
    bool clean = std::none_of(address.begin(), address.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
    if (!clean) {
        return false;
    }
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (StartsWithIgnoringAsciiCase(address, scheme) && address.size() > scheme.size()) {
            return true;
        }
    }
    return false;
}

}  // namespace slabkit
