// Fixed user-facing texts of the update check's questions.
#pragma once

namespace slabkit {

inline constexpr char kUpdateCaption[] = "晴川宝盒";
// Code 0: the updater is offered (the program closes while it runs).
inline constexpr char kUpdateByUpdaterQuestion[] =
    "检测到新版本，是否现在升级？（升级时，晴川宝盒将被关闭）";
// Code 1: the download page is offered.
inline constexpr char kUpdateBySiteQuestion[] = "检测到新版本，是否现在升级？";

}  // namespace slabkit
