// Fixed user-facing texts of the foundation.
#pragma once

namespace slabkit::texts {

// Prefix of the version label in the status bar: "版本：" + program version.
inline constexpr const char kVersionLabel[] = "版本：";

}  // namespace slabkit::texts
