// Fixed user-facing texts of the download manager page.
#pragma once

namespace slabkit::texts {

// Side list: designed captions, then captions with counts.
inline constexpr char kSideDownloadingDesigned[] = "下载中 ";
// The two designed captions end in a blank, while the software and game captions have none; the
// four count forms below take one %d, the task count of that category.
inline constexpr char kSideFirmwareDesigned[] = "固件 ";
inline constexpr char kSideSoftware[] = "软件";
inline constexpr char kSideGame[] = "游戏";
inline constexpr char kSideDownloadingCount[] = "下载中(%d)";
inline constexpr char kSideFirmwareCount[] = "固件(%d)";
inline constexpr char kSideSoftwareCount[] = "软件(%d)";
inline constexpr char kSideGameCount[] = "游戏(%d)";

// Task rows.
inline constexpr char kSizePrefix[] = "大小: ";
// Shown in place of the speed while it is unknown, and after kSizePrefix while the task size is
// unknown.
inline constexpr char kSpeedUnknown[] = "未知";
inline constexpr char kPaused[] = "暂停中";
inline constexpr char kTimeLeft[] = "剩余 ";
inline constexpr char kRunningElsewhere[] = "其他程序下载中";
inline constexpr char kFileDeleted[] = "文件已删除";

// Message boxes.
inline constexpr char kFlashRunning[] = "正在刷机中，请稍候！";
// kSystemCaption titles the message boxes; the other texts here are their messages.
inline constexpr char kDeleteQuestion[] = "你确定要删除该任务？";
inline constexpr char kSystemCaption[] = "系统提示";
inline constexpr char kUnknownFileType[] = "未知文件类型！";
inline constexpr char kFileDeletedExplained[] = "文件已删除，无法安装。请重新下载该文件。";
inline constexpr char kBusyElsewhere[] = "该任务正在由其他程序下载，请等它结束后再试。";
// Both end in a full-width colon, so the reason is written right after them.
inline constexpr char kCannotStart[] = "无法开始下载：";
inline constexpr char kStoreUnavailable[] = "无法打开下载任务数据库：";

}  // namespace slabkit::texts
