// The interface reader of this platform: hardware addresses from getifaddrs (the
// AF_PACKET entries), the "backed by a device" flag from sysfs, and sysfs alone when
// getifaddrs gives nothing (for instance where packet sockets are not available).
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pingrel/mac/mac_address.h"

namespace slabkit {

namespace {

constexpr char kSysNet[] = "/sys/class/net/";

// An interface counts as physical when its sysfs entry has a device link; a missing entry counts
// as virtual.
bool HasDevice(const std::string& name) {
    return access((kSysNet + name + "/device").c_str(), F_OK) == 0;
}

// A file that cannot be opened yields an empty line, which the callers turn into no address or
// zero flags.
std::string ReadFirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "aa:bb:cc:dd:ee:ff" -> six bytes; anything else -> empty.
std::vector<uint8_t> ParseColonHex(const std::string& text) {
    std::vector<uint8_t> bytes;
    unsigned b[6];
    char tail;
    // The trailing %c makes any extra character after the six pairs raise the count to 7, so only
    // exact texts are taken; a pair may also be a single hex digit.
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4],
                    &b[5], &tail) == 6) {
        bytes.assign(b, b + 6);
    }
    return bytes;
}

std::optional<std::vector<FNetInterface>> ReadFromGetifaddrs() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::vector<FNetInterface> result;
    // Only link-layer (AF_PACKET) entries carry a hardware address; the IP entries of the same
    // interface are skipped.
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET ||
            it->ifa_name == nullptr) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        FNetInterface item;
        item.name = it->ifa_name;
        // sll_halen is capped at the eight bytes that sll_addr holds; IsUsable later drops any
        // length other than six.
        item.hardwareAddress.assign(link->sll_addr,
                                    link->sll_addr + std::min<size_t>(link->sll_halen, 8));
        item.isLoopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        item.isPhysical = HasDevice(item.name);
        result.push_back(std::move(item));
    }
    freeifaddrs(list);
    return result;
}

std::optional<std::vector<FNetInterface>> ReadFromSysfs() {
    std::error_code error;
    std::filesystem::directory_iterator dir(kSysNet, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<FNetInterface> result;
    for (const auto& entry : dir) {
        FNetInterface item;
        item.name = entry.path().filename().string();
        item.hardwareAddress = ParseColonHex(ReadFirstLine(entry.path() / "address"));
        unsigned long flags =
            std::strtoul(ReadFirstLine(entry.path() / "flags").c_str(), nullptr, 16);
        item.isLoopback = (flags & IFF_LOOPBACK) != 0;
        item.isPhysical = HasDevice(item.name);
        result.push_back(std::move(item));
    }
    return result;
}

}  // namespace

// getifaddrs wins when it lists any interface, and an empty or failed list falls back to sysfs.
// Example: if getifaddrs gives an empty list and sysfs cannot be opened, the empty list is
// returned, and the selection yields empty text rather than nullopt.
std::optional<std::vector<FNetInterface>> ReadNetInterfaces() {
    std::optional<std::vector<FNetInterface>> fromList = ReadFromGetifaddrs();
    if (fromList && !fromList->empty()) {
        return fromList;
    }
    std::optional<std::vector<FNetInterface>> fromSysfs = ReadFromSysfs();
    if (fromSysfs) {
        return fromSysfs;
    }
    return fromList;  // empty list when getifaddrs worked, nullopt when both failed
}

}  // namespace slabkit
