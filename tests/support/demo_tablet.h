// The simulator's demo tablet for one test: a fresh temporary folder with the demo state
// in its "tablet" folder, and, unless asked otherwise, SLABKIT_SIMULATOR pointing at that
// state while the object lives, so a bare "adb" is the simulator's fake adb.
// Ownership: removes the folder and unsets the variable when destroyed. One at a time per
// process: the environment variable is process-wide.
#pragma once

#include <cstdlib>
#include <string>

#include "foundation/command_runner.h"
#include "support/temp_folder.h"

namespace slabkit::testing {

class DemoTablet {
  public:
    enum class Environment { Set, Leave };

    explicit DemoTablet(Environment environment = Environment::Set)
        : setsEnvironment_(environment == Environment::Set) {
        RunCommandToEnd(
            Command{"bash", SLABKIT_SOURCE_DIR "/tools/simulator/make-demo-state.sh", state_});
        if (setsEnvironment_) setenv("SLABKIT_SIMULATOR", state_.c_str(), 1);
    }
    ~DemoTablet() {
        if (setsEnvironment_) unsetenv("SLABKIT_SIMULATOR");
    }
    DemoTablet(const DemoTablet&) = delete;
    DemoTablet& operator=(const DemoTablet&) = delete;

    // The folder around the state, free for the computer's side of a test.
    const TempFolder& Folder() const { return folder_; }
    // The simulator state folder (no trailing "/").
    const std::string& State() const { return state_; }
    // The tablet's file system inside the state.
    std::string Root() const { return state_ + "/root"; }

  private:
    TempFolder folder_;
    const std::string state_ = folder_.Path() + "tablet";
    const bool setsEnvironment_;
};

}  // namespace slabkit::testing
