// adb as slabkit-cli uses it: whether it can be started at all, and why adb reaches no
// tablet when one is attached but unusable.
#pragma once

#include <string>

#include "foundation/command_runner.h"

namespace slabkit::cli {

// Starts adb's server (the queries that follow then give adb no start-up time). Empty
// when adb ran; "adb 未找到" when there is no adb to start; otherwise the start error.
std::string StartAdb();
// The message for a CommandStartError of an adb call.
std::string AdbStartFailure(const CommandStartError& error);

// Why adb's device list names no usable tablet, in words ("the tablet X is offline to
// adb: ..."); empty when it lists none at all (nothing attached in Android).
std::string AdbDeviceProblem(const std::string& devicesOutput);
// `absentText` (the command's own "no tablet" text), with adb's reason in brackets when
// a tablet is listed but unusable. Runs "adb devices".
std::string NoTabletMessage(const std::string& absentText);

}  // namespace slabkit::cli
