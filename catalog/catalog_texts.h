// Fixed user-facing texts of the catalog pages, the page bridge and link hand-off.
#pragma once

namespace slabkit::texts {

// What a page reads as DeviceName while no tablet has been read in USB debugging mode.
inline constexpr char kNoDeviceName[] = "未连接设备";

// Queueing an item whose finished file is already there.
inline constexpr char kRedownloadQuestion[] = "你已经下载过该文件了，确定要重新下载？";
inline constexpr char kSystemPromptCaption[] = "系统提示";

// A catalog page that could not be loaded, and the link that tries again.
inline constexpr char kPageLoadFailed[] = "页面加载失败，请检查网络连接后重试";
inline constexpr char kReloadLink[] = "重新加载";

// A handed-over link whose category or page ID is not a decimal number (the text
// between the quotes is the offending value).
inline constexpr char kNotAnIntegerHead[] = "“";
inline constexpr char kNotAnIntegerTail[] = "”不是有效的整数";

}  // namespace slabkit::texts
