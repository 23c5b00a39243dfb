// slabkit-cli's own fixed texts (the subsystems' texts stay in their own headers).
#pragma once

namespace slabkit::cli::texts {

inline constexpr char kAdbNotFound[] = "adb 未找到";
inline constexpr char kFileNotFound[] = "找不到文件";
// What `info` and `flash` say about a tablet the user may not open.
inline constexpr char kNeedsAccess[] =
    "the tablet is attached, but this user may not open it (USB access rule missing)";
// After `flash` found the tablet in mask ROM.
inline constexpr char kUseRevive[] =
    "use `slabkit-cli revive PACKAGE`: it sends the package's own loader to the tablet's "
    "boot ROM, then flashes the package";

}  // namespace slabkit::cli::texts
