/*
 * Checks how adapter addresses are written and chosen. FormatMacAddress writes bytes as uppercase
 * hex, and SelectMacAddress picks one text from a list of FNetInterface values by the rules the
 * case table spells out. On the running machine, LookupMacAddress and GetMacAddress must agree on
 * a text that is empty or twelve hex digits. The case table goes through SelectMacAddress alone,
 * so it needs no real adapters.
 */
#include "pingrel/mac/mac_address.h"

#include <gtest/gtest.h>

namespace slabkit {
namespace {

// The parameters take physical before loopback, but the brace order of FNetInterface puts loopback
// first, so swapping them here would invert every case.
FNetInterface Iface(std::string name, std::vector<uint8_t> bytes, bool physical = true,
                    bool loopback = false) {
    return FNetInterface{std::move(name), std::move(bytes), loopback, physical};
}

// Each byte gives exactly two digits and keeps its leading zero (0x0A becomes 0A, 0x01 becomes
// 01), so six bytes give twelve characters.
TEST(MacAddressTest, FormatsTwelveUpperCaseDigitsFirstByteFirst) {
    EXPECT_EQ(FormatMacAddress({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), "001A2B3C4D5E");
    EXPECT_EQ(FormatMacAddress({0xFF, 0xEE, 0x0A, 0xB0, 0x01, 0x10}), "FFEE0AB00110");
}

struct SelectionCase {
    const char* what;
    std::vector<FNetInterface> interfaces;
    std::string expected;
};

TEST(MacAddressTest, SelectionRule) {
    const std::vector<uint8_t> vm1{0x00, 0x50, 0x56, 0xC0, 0x00, 0x01};
    const std::vector<uint8_t> vm8{0x00, 0x50, 0x56, 0xC0, 0x00, 0x08};
    const std::vector<uint8_t> real{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const std::vector<uint8_t> other{0x02, 0x42, 0xAC, 0x11, 0x00, 0x02};
    // Two cases show that order within a kind goes by name, not input order: eth0 comes before
    // wlan0, and vmnet1 (ending 01) before vmnet8. The last case shows that the 005056 prefix
    // weighs more than the physical flag.
    const std::vector<SelectionCase> cases = {
        {"nothing at all", {}, ""},
        {"only loopback", {Iface("lo", {0, 0, 0, 0, 0, 0}, false, true)}, ""},
        {"loopback with an address is still excluded", {Iface("lo", real, false, true)}, ""},
        {"all-zero and short addresses carry no adapter address",
         {Iface("tun0", {0, 0, 0, 0, 0, 0}, false), Iface("ip6tnl0", {1, 2, 3, 4}, false)},
         ""},
        {"the 005056 prefix loses to a real adapter after it",
         {Iface("eth0", vm1), Iface("eth1", real)},
         "001A2B3C4D5E"},
        {"only 005056 adapters: the first of them",
         {Iface("vmnet8", vm8), Iface("vmnet1", vm1)},
         "005056C00001"},
        {"hardware-backed interfaces come before virtual ones",
         {Iface("docker0", other, false), Iface("enp3s0", real, true)},
         "001A2B3C4D5E"},
        {"same kind: name order, whatever the input order",
         {Iface("wlan0", other), Iface("eth0", real)},
         "001A2B3C4D5E"},
        {"a virtual real-looking adapter beats a hardware 005056 one",
         {Iface("eth0", vm1, true), Iface("br0", other, false)},
         "0242AC110002"},
    };
    for (const SelectionCase& c : cases) {
        EXPECT_EQ(SelectMacAddress(c.interfaces), c.expected) << c.what;
    }
}

// An empty text is accepted and means no adapter qualified; only nullopt fails the test.
TEST(MacAddressTest, ThisMachineGivesAStableWellFormedText) {
    std::optional<std::string> first = LookupMacAddress();
    ASSERT_TRUE(first.has_value()) << "neither getifaddrs nor sysfs could be read";
    EXPECT_EQ(GetMacAddress(), *first);
    if (!first->empty()) {
        ASSERT_EQ(first->size(), 12u);
        EXPECT_EQ(first->find_first_not_of("0123456789ABCDEF"), std::string::npos) << *first;
    }
}

}  // namespace
}  // namespace slabkit
