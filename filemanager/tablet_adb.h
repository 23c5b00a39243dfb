// The file manager's road to the tablet: who tells the serial and who runs adb.
// The window passes the real ones (GetDeviceSerial, RunCommandToEnd); tests and the
// command-line front-end may pass others. Used on one thread (the window's).
#pragma once

#include <functional>
#include <string>

#include "foundation/command_runner.h"

namespace slabkit {

struct TabletAdb {
    // Serial of the attached tablet; empty when none is attached.
    std::function<std::string()> getSerial;
    // Runs a command to its end and returns " " + its output (RunCommandToEnd);
    // throws CommandStartError when adb cannot be started.
    std::function<std::string(const Command&)> runToEnd;
    // Runs a command and returns what it printed within its first 500 ms, without
    // waiting for its end (RunCommand); used for the fire-and-forget remount.
    std::function<std::string(const Command&)> runNoWait;

    // The real runner; the serial from `serialSource` (the device subsystem's query).
    static TabletAdb Real(std::function<std::string()> serialSource);

    // runToEnd with the output thrown away; a start failure raises CommandStartError
    // with the window's own fixed text (without the command line).
    void RunDiscardingOutput(const Command& command) const;
};

// "adb -s SERIAL shell" followed by the words of a tablet command. Words that hold
// tablet names must already be quoted with QuoteForTabletShell.
Command AdbShellCommand(const std::string& serial, std::initializer_list<std::string> words);

}  // namespace slabkit
