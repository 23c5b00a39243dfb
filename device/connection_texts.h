// Fixed user-facing texts of the device connection monitor.
#pragma once

namespace slabkit::texts {

inline constexpr char kConnectingElapsedHead[] = "正在检测设备,并尝试连接！\r\n(已用时";
inline constexpr char kConnectingElapsedTail[] = "秒)…";
inline constexpr char kConnectingTimeout[] =
    "尝试连接超时!!!\r\n请确定是否已插入USB，且平板已设为“USB模式”？";
inline constexpr char kUnknownDate[] = "未知";
// The tablet is in its boot ROM (mask ROM): the status bar and the device page.
inline constexpr char kMaskRomStatus[] = "平板处于掩码(MASKROM)模式";
inline constexpr char kMaskRomPage[] = "平板处于掩码(MASKROM)模式，无法直接刷机";

}  // namespace slabkit::texts
