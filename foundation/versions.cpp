#include "foundation/UGlobal.h"
#include "foundation/version.h"

namespace slabkit {

std::string GetProgramVersion() { return kProgramVersion; }
std::string GetPingrelVersion() { return kPingrelVersion; }

// Compares dot-separated numbers one by one while both texts still have a "." ahead
// that ends a non-empty component; the rest of each text is then compared as a whole
// number (a rest that still holds a "." counts as 0, like any non-number).
bool IsOlderVersion(const std::string& current, const std::string& other) {
    if (other.empty()) return false;
    size_t a = 0, b = 0;
    while (true) {
        size_t dotA = current.find('.', a);
        size_t dotB = other.find('.', b);
        if (dotA == std::string::npos || dotB == std::string::npos || dotA == a || dotB == b) break;
        int numA = ParseDecimal(current.substr(a, dotA - a));
        int numB = ParseDecimal(other.substr(b, dotB - b));
        if (numA != numB) return numA < numB;
        a = dotA + 1;
        b = dotB + 1;
    }
    return ParseDecimal(current.substr(a)) < ParseDecimal(other.substr(b));
}

}  // namespace slabkit
