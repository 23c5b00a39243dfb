// Fixed user-facing texts of the main window, its device monitor and its tools.
#pragma once

namespace slabkit::texts {

inline constexpr char kAppTitle[] = "晴川宝盒";
inline constexpr char kPartnerName101[] = "恒岳专版";
inline constexpr char kPartnerVersion101[] = "(恒岳专版)";

// Status bar (ShowStatus) and re-check link.
inline constexpr char kStatusUnconnected[] = "设备未连接";
inline constexpr char kStatusInstallingAtStart[] = "正在安装驱动……";
inline constexpr char kStatusInstallingDriver[] = "正在安装设备驱动...";
// An installed package ships the USB access rules, so its driver step only checks.
inline constexpr char kStatusUsbAccessReady[] = "设备访问规则已随安装包安装，无需安装驱动";
inline constexpr char kStatusUsbAccessMissing[] =
    "设备访问规则已安装，但仍无法访问平板\r\n请重新插拔USB线或重新登录后点击“重新检测”";
inline constexpr char kStatusScanning[] = "正在检测设备……";
inline constexpr char kStatusChecking[] = "正在检测设备...";
inline constexpr char kStatusNormal[] = "连接成功:USB调试模式";
inline constexpr char kStatusLoader[] = "连接成功:刷机模式";
inline constexpr char kRecheckLink[] = "重新检测";
inline constexpr char kReportLink[] = "反馈建议";
inline constexpr char kCheckVersionLink[] = "检查更新";

// Errors.
inline constexpr char kNoDevice[] = "未找到任何设备，请重试！";
inline constexpr char kErrorCaption[] = "错误";

// Pages.
inline constexpr char kStep1[] = "1、请用USB线将平板与电脑连接";
inline constexpr char kStep2[] = "2、将平板的USB调试模式打开";
inline constexpr char kUsbHelpLink[] = "如何打开USB调试模式？";
inline constexpr char kConnectingDesigned[] = "正在连接……";
inline constexpr char kConnectedTitle[] = "已经连接成功";
inline constexpr char kConnectedHint[] = "现在可以开始进行刷机和安装游戏及应用等操作";
inline constexpr char kLoaderTitle[] = "平板处于刷机模式下";
inline constexpr char kLoaderHint[] = "您可以选择立即刷固件，也可以选择重启平板";
inline constexpr char kToolsHint[] = "刷机常用小工具，方便操作，刷机成瘾！";
// The mask ROM page: revive (救砖) with the package of the flash page, or another one.
inline constexpr char kMaskRomReviveHint[] =
    "点击“救砖”：先从固件包写入引导程序(loader)，再刷入整个固件包";
inline constexpr char kMaskRomPackagePrefix[] = "固件包：";
inline constexpr char kMaskRomNoPackage[] = "尚未选择固件包（点击“救砖”时选择）";
inline constexpr char kMaskRomChooseOther[] = "选择其他固件包";
inline constexpr char kLoading[] = "正在加载中，请稍候……";
inline constexpr char kModelPrefix[] = "型号：";
inline constexpr char kRowModel[] = "型  号：";
inline constexpr char kRowRomVersion[] = "固件版本号：";
inline constexpr char kRowBuildDate[] = "制作日期：";
inline constexpr char kRowAndroid[] = "Android版本：";
inline constexpr char kRowCpu[] = "芯片：";
inline constexpr char kRowDisplayId[] = "版本号：";
inline constexpr char kRowKernel[] = "内核版本：";
inline constexpr char kRowBogoMips[] = "BogoMIPS ：";
inline constexpr char kUnknown[] = "未知";
inline constexpr char kFlashWarningLine1[] = "刷机过程中请勿切断电源，以及断开USB数据线";
inline constexpr char kFlashWarningLine2Head[] = "平板游戏，软件，固件更新，刷机问题可上澜驰网[";
inline constexpr char kFlashWarningLine2Tail[] = "]寻求解答";

// Designed navigation captions (the language file replaces them at start-up).
inline constexpr char kNavToolsDesigned[] = "平板工具";

}  // namespace slabkit::texts
