// Fixed user-facing texts of the APK install, restore and backup dialogs.
// Texts with printf conversions are formats.
#pragma once

namespace slabkit::apk_texts {

// Restore (install every file of a folder).
inline constexpr const char* kRestoreTitle = "一键还原";
inline constexpr const char* kRestoreChoose = "请选择APK文件存放的目录";
inline constexpr const char* kRestoreWorking = "正在还原……";
inline constexpr const char* kRestoreDone = "恢复安卓应用完成！";
inline constexpr const char* kRestoreFolderDialogTitle = "请选择将要安装的安卓应用的位置";

// Install picked files.
inline constexpr const char* kInstallTitle = "安装游戏及应用";
inline constexpr const char* kInstallChoose = "请选择要安装的游戏及应用（支持多选）";
inline constexpr const char* kInstallWorking = "正在安装……";
inline constexpr const char* kInstallProgressFormat = "已完成安装(%d/%d)…";
inline constexpr const char* kInstallDone = "安装安卓应用完成！";
inline constexpr const char* kInstallPathInitial = "请选择要安装的安卓应用";
inline constexpr const char* kInstallFileFilter = "安卓应用(*.apk)|*.apk";
inline constexpr const char* kInstallChosenCountFormat =
    "您一共选择了%d个安卓应用，请点击开始按钮进行安装！";
inline constexpr const char* kInstallNote =
    "注意：安装过程中，请保持平板电量充足，保持USB数据线连接畅通";

// Backup.
inline constexpr const char* kBackupTitle = "一键备份";
inline constexpr const char* kBackupChoose = "请选择备份APK文件存放的目录";
inline constexpr const char* kBackupNote =
    "注意：备份过程中，请保持平板电量充足，保持USB数据线连接畅通";
inline constexpr const char* kBackupWorking = "正在备份……";
inline constexpr const char* kBackupDone = "备份安卓应用完成！";
inline constexpr const char* kBackupFolderDialogTitle = "请选择安卓应用备份的文件夹";

// The done state when some files failed: the counts, then one line per failed file.
inline constexpr const char* kInstallDoneWithFailuresFormat = "%d 个应用安装成功，%d 个失败：";
inline constexpr const char* kBackupDoneWithFailuresFormat = "%d 个应用备份成功，%d 个失败：";
inline constexpr const char* kFailedFileSeparator = " — ";

// Reasons for a failed file that adb did not word itself.
inline constexpr const char* kReasonNoAnswer = "adb 没有应答";
inline constexpr const char* kReasonNotSaved = "没有得到文件";
inline constexpr const char* kReasonCopyFailed = "无法建立安装副本";
inline constexpr const char* kReasonBadName = "文件名无效";
// adb lists no tablet, or several devices of which none is known to be the tablet.
inline constexpr const char* kReasonNoTablet = "未找到平板";

// Shared buttons.
inline constexpr const char* kButtonStart = "开始";
inline constexpr const char* kButtonCancel = "取消";
inline constexpr const char* kButtonFinished = "完成";

// Settings (set.ini, section general).
inline constexpr const char* kSettingsSection = "general";
inline constexpr const char* kInstallFolderKey = "InstallFolder";
inline constexpr const char* kBackupFolderKey = "BackupFolder";

}  // namespace slabkit::apk_texts
