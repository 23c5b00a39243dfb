// The main window's messages. Workers and the platform never touch the window: they
// post one of these, and the window handles it later on its own thread, in order.
#pragma once

#include <cstdint>

namespace slabkit {

enum TWindowMessage : uint32_t {
    WM_COPYDATA = 0x4A,
    WM_DEVICECHANGE = 0x219,
    WM_USER = 0x400,
    WM_INSTALLDRIVER = WM_USER + 1,
    WM_CHECKCONNECT = WM_USER + 2,
    WM_UPDATERESULT = WM_USER + 3,
    WM_CONNECTRESULT = WM_USER + 4,
    WM_FLASHCHECKERROR = WM_USER + 5,
};

// wParam of WM_DEVICECHANGE: the device nodes have changed.
inline constexpr intptr_t DBT_DEVNODES_CHANGED = 7;

}  // namespace slabkit
