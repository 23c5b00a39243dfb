// Fixed user-facing texts of the tablet file manager (browsing and operations).
// Texts with printf conversions are formats; "\r" breaks a line in a message box.
#pragma once

namespace slabkit::filemanager_texts {

// Window and browsing.
inline constexpr const char* kWindowTitle = "文件管理";
// Caption of the folder tree's root node.
inline constexpr const char* kTreeRootText = "Android设备";
// Shown by the selection checks and by rename when getSerial is empty; upload uses the next text
// instead.
inline constexpr const char* kNoDevice = "设备未连接";
inline constexpr const char* kNoDeviceUpload = "设备未连接！";
inline constexpr const char* kNoRootNode = "no root node.";
inline constexpr const char* kLoadingData = "正在加载数据，请稍候 ...";
// Takes two integers and then a name.
inline constexpr const char* kLoadingIndexFormat = "正在加载索引(%d/%d): %s";
inline constexpr const char* kOpeningFolder = "正在打开文件夹，请稍候 ...";
inline constexpr const char* kFolderEmpty = "该文件夹下无内容！";
// Takes the folder count first and the file count second.
inline constexpr const char* kFolderInfoFormat = "当前目录（文件夹：%d    文件：%d）";
// Takes three strings: date, permissions and size.
inline constexpr const char* kFileInfoFormat = "修改日期：%s    权限：%s   大小：%s";
inline constexpr const char* kFolderInfoLineFormat = "修改日期：%s    权限：%s";
inline constexpr const char* kParentFolder = "返回上级";
inline constexpr const char* kQuickSystem = "系统文件";
inline constexpr const char* kQuickApps = "应用程序";
inline constexpr const char* kQuickData = "数据文件";
inline constexpr const char* kQuickStorageCard = "存储卡";
inline constexpr const char* kColumnName = "名称";
inline constexpr const char* kColumnSize = "大小";
inline constexpr const char* kColumnDate = "修改日期";
inline constexpr const char* kColumnPermissions = "权限";

// Buttons and menu.
inline constexpr const char* kButtonUpload = "导入";
inline constexpr const char* kButtonExport = "导出";
inline constexpr const char* kButtonDelete = "删除";
inline constexpr const char* kButtonChmod = "设置权限";
inline constexpr const char* kMenuOpen = "打开";
inline constexpr const char* kMenuRename = "重命名";
inline constexpr const char* kMenuExport = "导出";
inline constexpr const char* kMenuDelete = "删除";

// Upload panel.
inline constexpr const char* kUploadTitle = "导入文件至Android设备";
inline constexpr const char* kUploadLocalFiles = "本地待传文件(夹)：";
inline constexpr const char* kUploadDeviceFolder = "设备目录：";
inline constexpr const char* kUploadStart = "开始导入";
inline constexpr const char* kCancelOperation = "取消操作";
inline constexpr const char* kUploadNothingChosen = "请先选择文件或文件夹！";
// UploadWarning returns this when any file name holds a non-ASCII character; its "\r" splits it
// over two lines.
inline constexpr const char* kUploadNonAsciiWarning =
    "待文件（夹）名含有全角字符!\r可能无法上传，建议改成英文/拼音命名格式！";
// Filled with a 0-based index, the total and the file name, so the first file reads "(0/n)".
inline constexpr const char* kUploadProgressFormat = "正在上传(%d/%d):%s";

// Export panel.
inline constexpr const char* kExportTitle = "导出文件至本地电脑";
inline constexpr const char* kExportTasks = "待下载任务：";
inline constexpr const char* kExportMessageInitial = "……";
inline constexpr const char* kExportLocalFolder = "本地目录：";
inline constexpr const char* kExportChangeFolder = "更改目录";
inline constexpr const char* kExportStart = "开始导出";
inline constexpr const char* kExportFolderDialogTitle = "请选择安卓应用备份的文件夹";
// Takes the decoded tablet folder and the DisplayName; at the root the folder is empty, so the
// caption begins with "/".
inline constexpr const char* kExportRowFormat = "%s/%s";
// Takes the size of the selection.
inline constexpr const char* kExportCountFormat = "下载任务数：%d";
// Same order as the upload format: a 0-based index, the total and the DisplayName.
inline constexpr const char* kExportProgressFormat = "正在下载(%d/%d)：%s";
// Ends with "\r" so the local folder that ExportEntries appends lands on its own line.
inline constexpr const char* kExportDone = "下载备份完成！\r";

// Delete.
inline constexpr const char* kDeleteOneFormat = "你确定要删除选中的内容？%s%s";
// Takes "\r" and then the number of selected entries.
inline constexpr const char* kDeleteManyFormat = "你确定要删除选中的内容？%s共(%d) 项";
inline constexpr const char* kQuestionCaption = "系统提示";

// Permission panel.
inline constexpr const char* kChmodTitle = "设置权限";
inline constexpr const char* kChmodOwner = "所有者：";
inline constexpr const char* kChmodGroup = "群组：";
inline constexpr const char* kChmodOther = "其它：";
inline constexpr const char* kChmodRead = "可读";
inline constexpr const char* kChmodWrite = "可写";
inline constexpr const char* kChmodExec = "可执行";
inline constexpr const char* kChmodModeLabel = "权限值：";
// Initial label text; FillChmodPanel puts "000" there for anything but a single selected entry.
inline constexpr const char* kChmodModeInitial = "777";
inline constexpr const char* kChmodSave = "保存设置";

// Opening a tablet file on the PC.
inline constexpr const char* kOpenLargeFileQuestion =
    "该文件比较大，打开过程中可能出现假死，是否继续？";
inline constexpr const char* kOpenFailed = "无法打开该文件！";
// Put in front of the local path when a fetched file is not found or its name cannot be used.
inline constexpr const char* kOpenNotExists = "Not Exists:";

// Raised by the window's discard-output runner when adb cannot be started.
inline constexpr const char* kTestExecuteStartError = "Could   not   execute   command   line! ";

}  // namespace slabkit::filemanager_texts
