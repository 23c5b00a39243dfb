// Every fixed user-facing text of firmware flashing, in one place. UTF-8.
#pragma once

namespace slabkit::flash_texts {

// The flash page's own design texts.
inline constexpr char kStartButtonCaption[] = "开始刷机";
inline constexpr char kChooseHint[] = "请点击“浏览”选择要刷入的固件包";
inline constexpr char kPackageKinds[] = "支持 .img 固件文件，以及包含固件的 .zip、.rar 压缩包";
inline constexpr char kTipsTitle[] = "温馨提示";
inline constexpr char kOpenDialogTitle[] = "打开";
// Under a refusal's or a failure's text: why, in the words of the check.
inline constexpr char kReasonLabel[] = "原因：";
// After a failed flash, under its text: where the record of the flash is.
inline constexpr char kFlashLogHint[] = "刷机记录已保存在：";

// Captions of the message boxes.
inline constexpr char kCaptionError[] = "错误";
inline constexpr char kCaptionErrorHint[] = "错误提示";

// Start refusals.
inline constexpr char kNoDevice[] = "未找到任何设备，请重试！";
inline constexpr char kTooManyDevices[] =
    "您插入的安卓平板过多，晴川宝盒仅仅支持同时刷一个设备，请检查！";
inline constexpr char kNoRomFile[] = "请选择您要刷的固件文件（ROM），然后重试！";
inline constexpr char kOpenDialogFilter[] = "安卓固件包(*.img;*.zip;*.rar)|*.img;*.zip;*.rar";

// Pre-flash check.
inline constexpr char kCheckingDevice[] = "正在检测设备状态...";
inline constexpr char kUnpacking[] = "文件解压中……";
inline constexpr char kUnpackFailed[] = "解压失败，请检查";
inline constexpr char kNotAnImage[] = "文件格式不正确或正被其它程序所占用锁定，请检查";
// The chosen path is a folder, FIFO, device... rather than a file.
inline constexpr char kNotAFile[] = "所选的固件不是一个文件，请检查";
inline constexpr char kScanningDevice[] = "正在扫描设备……";
inline constexpr char kDeviceNotReady[] = "设备尚未准备就绪，请检查";
inline constexpr char kDeviceReady[] = "设备准备就绪";
// The loader did not answer within the check's tries.
inline constexpr char kLoaderTimeout[] = "设备未能进入刷机模式，请检查";
// The check was told to stop before the loader answered.
inline constexpr char kCheckStopped[] = "设备检测已中止，请重试";
// The tablet is in its boot ROM (mask ROM): no loader to flash through, and adb cannot
// bring one up; reviving it (救砖) sends the package's own loader first.
inline constexpr char kMaskRomTablet[] =
    "平板处于掩码(MASKROM)模式，无法直接刷机：请使用“救砖”，先从固件包写入引导程序(loader)再刷机";

// Reviving a tablet in mask ROM: the package's loader file goes to its boot ROM, then the
// package is flashed as usual.
inline constexpr char kReviveButtonCaption[] = "救砖";
inline constexpr char kReviveReading[] = "正在读取固件包中的引导程序……";
// "正在写入引导程序 " + entry name.
inline constexpr char kRevivePushing[] = "正在写入引导程序";
inline constexpr char kReviveWaiting[] = "正在等待引导程序启动……";
inline constexpr char kReviveStarted[] = "引导程序已启动，开始刷机";
// Refused before anything is sent.
inline constexpr char kReviveNoLoaderFile[] =
    "固件包中没有引导程序(loader)，无法救砖，请选择完整的固件包";
inline constexpr char kReviveLoaderDamaged[] = "固件包中的引导程序(loader)已损坏，无法救砖，请检查";
inline constexpr char kReviveLoaderIncomplete[] =
    "固件包中的引导程序(loader)缺少掩码模式所需的部分，无法救砖，请检查";
// Head + the loader file's chip + tail.
inline constexpr char kReviveLoaderChipHead[] = "固件包中的引导程序适用于";
inline constexpr char kReviveLoaderChipTail[] = "芯片，与本平板(RK29xx)不符，无法救砖，请检查";
inline constexpr char kReviveNoMaskRom[] =
    "未找到处于掩码(MASKROM)模式的平板，请检查平板是否已连接";
// Failures while or after the loader is sent; the tablet stays in mask ROM.
inline constexpr char kReviveTransferFailed[] =
    "写入引导程序失败，平板未接受数据，平板仍处于掩码模式，请重新连接后再试";
inline constexpr char kReviveDisconnected[] = "写入引导程序时平板断开了连接，请重新连接后再试";
inline constexpr char kReviveNotStarted[] =
    "引导程序已写入，但平板仍处于掩码(MASKROM)模式：引导程序未能启动（可能已损坏，或传输时出错），"
    "请重新连接后再试，或换一个固件包";
inline constexpr char kReviveLost[] =
    "引导程序已写入，但平板没有以刷机模式回到电脑上，请重新连接后再试";
inline constexpr char kReviveStopped[] = "救砖已中止，平板仍处于掩码模式，请重试";

// Flash job.
inline constexpr char kFormatStart[] = "开始格式化设备";
inline constexpr char kFormatDone[] = "格式化设备完成";
inline constexpr char kFlashStart[] = "开始刷入固件到设备";
inline constexpr char kWritingPrefix[] = "正在写入";
inline constexpr char kWritingSuffix[] = "分区";
inline constexpr char kFlashWrittenRestarting[] = "刷入固件完成，正在重启！";
inline constexpr char kFlashSucceeded[] = "刷机成功，平板电脑将自动启动，并进入安卓系统。";
// Failures of the job; none of them claims success.
inline constexpr char kFlashNoDevice[] = "设备尚未准备就绪，固件未刷入，请检查";
inline constexpr char kFlashLoaderLost[] = "格式化后设备未就绪，固件未刷入，请检查";
inline constexpr char kFlashImageUnreadable[] = "固件文件无法读取，固件未刷入，请检查";
inline constexpr char kFlashImageDamaged[] = "固件文件已损坏，固件未刷入，请检查";
inline constexpr char kFlashImageTooLarge[] = "固件超出设备的存储容量，固件未刷入，请检查";
inline constexpr char kFlashFormatFailed[] = "格式化设备失败，固件未刷入，请检查";
inline constexpr char kFlashImageReadFailed[] = "读取固件文件失败，固件未完整刷入，请检查";
inline constexpr char kFlashWriteFailed[] = "写入固件失败，设备无响应，请检查";
inline constexpr char kFlashWriteRefused[] = "写入固件失败，设备报告写入错误，请检查";
inline constexpr char kFlashStopped[] = "刷机已中止，固件未完整刷入，请检查";
// The tablet left the bus: said at once, with the partition it happened in.
inline constexpr char kFlashDisconnectedHead[] = "写入固件失败，平板在写入";
inline constexpr char kFlashDisconnectedTail[] =
    "分区时断开了连接，固件未完整刷入，请重新连接后再试";
inline constexpr char kFlashFormatDisconnected[] =
    "格式化设备时平板断开了连接，固件未刷入，请重新连接后再试";
// Added to every failure after the format began: the tablet cannot start any more.
inline constexpr char kFirmwareErased[] =
    "平板原有的固件已被擦除，重新刷机成功之前平板无法启动。请保持平板连接（平板停留在刷机模式），"
    "然后重新刷机。";
// The format runs: "正在格式化设备 " + percent + "%".
inline constexpr char kFormatProgress[] = "正在格式化设备";
// The package was built for another chip: head + the package's chip + middle + the
// tablet's chip + tail.
inline constexpr char kChipMismatchHead[] = "固件与平板的芯片不符（固件适用于";
inline constexpr char kChipMismatchMiddle[] = "，平板的芯片是";
inline constexpr char kChipMismatchTail[] = "），固件未刷入，请选择适用于本平板的固件";
// The package's chip is none this program flashes: head + chip + tail.
inline constexpr char kChipUnsupportedHead[] = "此固件适用于";
inline constexpr char kChipUnsupportedTail[] = "芯片的平板，本程序只能刷写RK29xx平板，请检查";
// The image file changed after it was checked.
inline constexpr char kFlashImageChanged[] = "固件文件在刷机过程中被修改，固件未完整刷入，请检查";

// Verified flash: every written block is read back and compared.
inline constexpr char kVerifyOption[] = "写入后校验";
inline constexpr char kVerifyingPrefix[] = "正在校验";
inline constexpr char kVerifyingSuffix[] = "分区";
inline constexpr char kVerifyDisconnectedHead[] = "校验固件失败，平板在校验";
inline constexpr char kVerifyDisconnectedTail[] = "分区时断开了连接，请重新连接后再试";
// "校验固件失败，" + partition + "分区（扇区 " + LBA + "）写入后读出的数据不一致，请检查"
inline constexpr char kVerifyMismatchHead[] = "校验固件失败，";
inline constexpr char kVerifyMismatchMiddle[] = "分区（扇区 ";
inline constexpr char kVerifyMismatchTail[] = "）写入后读出的数据不一致，请检查";
inline constexpr char kVerifyReadFailed[] = "校验固件失败，设备未能读回已写入的数据，请检查";

}  // namespace slabkit::flash_texts
