// A scripted tablet for the file manager window's tests. adb runs on the window's work
// threads, so everything here is locked; a test may hold the commands that match some
// words (they wait, "running", until released) to see what the window does meanwhile.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "filemanager/tablet_adb.h"

namespace slabkit::testing {

class TabletScript {
  public:
    // Commands whose argv holds every one of `words` answer `output` (first rule wins).
    void Answer(std::vector<std::string> words, std::string output) {
        std::lock_guard lock(mutex_);
        rules_.emplace_back(std::move(words), std::move(output));
    }
    void SetSerial(std::string serial) {
        std::lock_guard lock(mutex_);
        serial_ = std::move(serial);
    }
    // Commands holding every one of `words` wait until Release().
    void Hold(std::vector<std::string> words) {
        std::lock_guard lock(mutex_);
        held_ = std::move(words);
        released_ = false;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

    TabletAdb Adb() {
        TabletAdb adb;
        adb.getSerial = [this] {
            std::lock_guard lock(mutex_);
            return serial_;
        };
        adb.runToEnd = [this](const Command& command) { return " " + Run(command); };
        adb.runNoWait = [this](const Command& command) { return Run(command); };
        return adb;
    }

    // Every command received, argv joined by "|".
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // How many received commands hold every one of `words`.
    int Count(const std::vector<std::string>& words) {
        std::lock_guard lock(mutex_);
        int count = 0;
        for (const Command& command : commands_) count += Matches(command, words);
        return count;
    }
    // Commands that ran to their end (a held one counts once released).
    int Finished() {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    // Waits until `count` commands holding `words` have arrived; false after 5 s.
    bool WaitFor(const std::vector<std::string>& words, int count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
            int seen = 0;
            for (const Command& command : commands_) seen += Matches(command, words);
            return seen >= count;
        });
    }

  private:
    static bool Matches(const Command& command, const std::vector<std::string>& words) {
        for (const std::string& word : words) {
            bool found = false;
            for (const std::string& arg : command.args) found = found || arg == word;
            if (!found) return false;
        }
        return true;
    }

    std::string Run(const Command& command) {
        std::unique_lock lock(mutex_);
        commands_.push_back(command);
        std::string line;
        for (const std::string& word : command.args) line += (line.empty() ? "" : "|") + word;
        lines_.push_back(line);
        changed_.notify_all();
        if (!held_.empty() && Matches(command, held_)) {
            changed_.wait(lock, [this] { return released_; });
        }
        ++finished_;
        for (const auto& [words, output] : rules_) {
            if (Matches(command, words)) return output;
        }
        return std::string();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string serial_ = "SERIAL1";
    std::vector<std::pair<std::vector<std::string>, std::string>> rules_;
    std::vector<std::string> held_;
    bool released_ = true;
    std::vector<Command> commands_;
    std::vector<std::string> lines_;
    int finished_ = 0;
};

}  // namespace slabkit::testing
