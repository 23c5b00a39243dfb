// Fixed user-facing texts of the device layer.
#pragma once

namespace slabkit::texts {

inline constexpr const char* kNoDeviceFound = "未找到任何设备，请重试！";
inline constexpr const char* kErrorCaption = "错误";

}  // namespace slabkit::texts
