// A scripted stand-in for adb in the file manager's unit tests: answers each command
// by the first rule whose words all occur in it, and records every command it got.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "filemanager/tablet_adb.h"

namespace slabkit::test {

class ScriptedAdb {
  public:
    std::string serial = "0123456789ABCDEF";
    std::vector<Command> commands;

    // Commands whose argv holds every one of `words` get `output`.
    void Answer(std::vector<std::string> words, std::string output) {
        rules_.emplace_back(std::move(words), std::move(output));
    }

    TabletAdb Adb() {
        TabletAdb adb;
        adb.getSerial = [this] { return serial; };
        adb.runToEnd = [this](const Command& command) { return " " + Reply(command); };
        adb.runNoWait = [this](const Command& command) { return Reply(command); };
        return adb;
    }

    // The recorded commands as texts, argv words joined by "|".
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const Command& command : commands) {
            std::string line;
            for (const std::string& word : command.args) {
                if (!line.empty()) line += "|";
                line += word;
            }
            lines.push_back(line);
        }
        return lines;
    }

  private:
    std::string Reply(const Command& command) {
        commands.push_back(command);
        for (const auto& [words, output] : rules_) {
            bool all = true;
            for (const std::string& word : words) {
                bool found = false;
                for (const std::string& arg : command.args) found = found || arg == word;
                all = all && found;
            }
            if (all) return output;
        }
        return std::string();
    }

    std::vector<std::pair<std::vector<std::string>, std::string>> rules_;
};

}  // namespace slabkit::test
