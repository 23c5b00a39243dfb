// UMacAddress: the machine's network adapter address as a 12-digit text. Built into
// both the program (open report) and the statistics library (GetMac export).
//
// The address is chosen from the machine's non-loopback interfaces that carry a
// six-byte hardware address. Interfaces backed by a hardware device come first, then
// the virtual ones, each group in name order, so the same machine gives the same text
// from run to run whatever order the kernel created its interfaces in. The first
// address that does not begin with 005056 wins; when all begin with it, the first one.
//
// All functions are stateless and safe to call from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slabkit {

using FMacBytes = std::array<uint8_t, 6>;

// One network interface as the platform reader sees it.
struct FNetInterface {
    std::string name;
    std::vector<uint8_t> hardwareAddress;  // empty when the interface has none
    bool isLoopback = false;
    bool isPhysical = false;  // backed by a hardware device rather than created in software
};

// Twelve upper-case hex digits, first byte first, no separators: 00 1A 2B 3C 4D 5E
// gives "001A2B3C4D5E".
std::string FormatMacAddress(const FMacBytes& bytes);

// The selection rule over the interfaces of one machine; empty text when none qualifies.
std::string SelectMacAddress(std::vector<FNetInterface> interfaces);

// Reads the machine's interfaces (getifaddrs, with sysfs for the device flag and as a
// second source). nullopt when neither source could be read at all.
std::optional<std::vector<FNetInterface>> ReadNetInterfaces();

// The adapter address text, or nullopt when the lookup itself failed with an error.
// An empty text means the lookup worked but found no address.
std::optional<std::string> LookupMacAddress();

// The adapter address text; empty when none was found or the lookup failed.
std::string GetMacAddress();

}  // namespace slabkit
