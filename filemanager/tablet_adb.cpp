/*
 * Builds the real adb road from the command runner and the "adb -s SERIAL shell" commands the file
 * manager sends.
 */
#include "filemanager/tablet_adb.h"

#include "filemanager/filemanager_texts.h"

namespace slabkit {

TabletAdb TabletAdb::Real(std::function<std::string()> serialSource) {
    TabletAdb adb;
    adb.getSerial = std::move(serialSource);
    adb.runToEnd = [](const Command& command) { return RunCommandToEnd(command); };
    adb.runNoWait = [](const Command& command) { return RunCommand(command, false); };
    return adb;
}

void TabletAdb::RunDiscardingOutput(const Command& command) const {
    try {
        (void)runToEnd(command);
    } catch (const CommandStartError&) {
        // The caught exception's text is replaced with the fixed text, so the command line is not
        // shown in the window's message.
        throw CommandStartError(filemanager_texts::kTestExecuteStartError);
    }
}

Command AdbShellCommand(const std::string& serial, std::initializer_list<std::string> words) {
    Command command{"adb", "-s", serial, "shell"};
    // The words are appended as they are, so callers quote tablet names beforehand.
    command.args.insert(command.args.end(), words.begin(), words.end());
    return command;
}

}  // namespace slabkit
