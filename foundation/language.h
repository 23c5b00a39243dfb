// The language file: the program's share folder (the program folder for a portable
// build) + "language/" + code + ".ini", the code from set.ini general/language
// (default "zh-cn"), read with the set.ini reader. The window applies these texts;
// this module only reads them. Stateless, any thread.
#pragma once

#include <string>

namespace slabkit {

// Every text the language file can replace, with its built-in default.
struct TLanguageTexts {
    std::string navDeviceStatus = "设备状态";      // [Nav] DeviceStatus
    std::string navRomFlash = "一键刷机";          // [Nav] ROMFlash
    std::string navDownRom = "固件下载";           // [Nav] DownROM
    std::string navDownSoft = "软件下载";          // [Nav] DownSoft
    std::string navDownGame = "游戏下载";          // [Nav] DownGame
    std::string navManage = "我的管理";            // [Nav] Manage
    std::string navTools = "常用工具";             // [Nav] Tools
    std::string navShop = "平板促销";              // [Nav] Shop
    std::string welcome = "欢迎使用澜驰晴川宝盒";  // [Message] 100
    std::string versionRk = "RK版";                // [Label] VersionRK
};

// Reads every row of the table above; a missing file or key keeps the default.
TLanguageTexts LoadLanguageTexts();

// "版本：" + program version, the status bar's version label.
std::string VersionLabelText();

}  // namespace slabkit
