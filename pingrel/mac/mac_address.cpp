/*
 * Filters the interfaces down to usable ones and orders them physical-first, then by name. It
 * formats each as hex text and picks the first one outside the virtual prefix. LookupMacAddress
 * feeds it the platform reader's list.
 */
#include "pingrel/mac/mac_address.h"

#include <algorithm>

namespace slabkit {

namespace {

// Addresses of this prefix belong to a well-known virtual-machine adapter family; a
// real adapter is preferred over them.
constexpr char kVirtualAdapterPrefix[] = "005056";

bool IsUsable(const FNetInterface& item) {
    // Only six-byte addresses pass, so SelectMacAddress can copy six bytes without checking the
    // length.
    if (item.isLoopback || item.hardwareAddress.size() != 6) {
        return false;
    }
    // An all-zero address is what interfaces without a real one report.
    return std::any_of(item.hardwareAddress.begin(), item.hardwareAddress.end(),
                       [](uint8_t b) { return b != 0; });
}

}  // namespace

std::string FormatMacAddress(const FMacBytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(12);
    // Each byte gives two digits, high nibble first: 0x1A gives 1 (0x1A >> 4), then A (0x1A & 0x0F
    // = 10).
    for (uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::string SelectMacAddress(std::vector<FNetInterface> interfaces) {
    std::erase_if(interfaces, [](const FNetInterface& item) { return !IsUsable(item); });
    // A stable sort that puts physical before virtual, then uses name order; entries with the same
    // name keep their reading order.
    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const FNetInterface& a, const FNetInterface& b) {
                         if (a.isPhysical != b.isPhysical) {
                             return a.isPhysical;
                         }
                         return a.name < b.name;
                     });
    std::vector<std::string> texts;
    for (const FNetInterface& item : interfaces) {
        FMacBytes bytes;
        std::copy_n(item.hardwareAddress.begin(), 6, bytes.begin());
        texts.push_back(FormatMacAddress(bytes));
    }
    for (const std::string& text : texts) {
        if (!text.starts_with(kVirtualAdapterPrefix)) {
            return text;
        }
    }
    // Reached when every address had the virtual prefix, or when no interface was usable and the
    // text is empty.
    return texts.empty() ? std::string() : texts.front();
}

std::optional<std::string> LookupMacAddress() {
    std::optional<std::vector<FNetInterface>> interfaces = ReadNetInterfaces();
    if (!interfaces) {
        return std::nullopt;
    }
    return SelectMacAddress(std::move(*interfaces));
}

std::string GetMacAddress() { return LookupMacAddress().value_or(std::string()); }

}  // namespace slabkit
