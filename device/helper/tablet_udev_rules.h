// The tablet udev rules, compiled in byte for byte from
// resources/Drivers/51-slabkit-tablets.rules, the same file the package installs into
// the system's udev rules folder. The root-side installer writes exactly this text and
// reads no rules from anywhere.
#pragma once

#include <string_view>

namespace slabkit {

std::string_view TabletUdevRules();

}  // namespace slabkit
