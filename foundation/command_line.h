// TCommandLine: one interactive "adb -s SERIAL shell" child with a pipe into its
// standard input.
// Owned and used by one thread; destroying it ends the child.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/sleeper.h"

namespace slabkit {

class ChildProcess;

class TCommandLine {
  public:
    TCommandLine();
    // The pauses of ReadAvailable and ListApkFiles go through `sleeper`, which must
    // outlive this object.
    explicit TCommandLine(Sleeper& sleeper);
    ~TCommandLine();
    TCommandLine(const TCommandLine&) = delete;
    TCommandLine& operator=(const TCommandLine&) = delete;

    // Starts AdbProgram() -s `serial` shell, on the tablet adb lists under `serial`. A
    // failed start (or an empty serial: nothing is started) is not reported: later sends
    // write into nothing and reads return empty texts.
    void Start(const std::string& serial);
    // Writes text + "\r\n" in one write.
    void SendLine(const std::string& text);
    // What the shell has written and not yet been read; never waits for more.
    std::string ReadAvailable();
    // Clears `list`, then fills it with the .apk file names of /data/app.
    void ListApkFiles(std::vector<std::string>& list);

    // Texts matched by the two listing patterns, in order (group 1 of every match).
    static std::vector<std::string> MatchDatedApkNames(const std::string& listing);
    static std::vector<std::string> MatchApkNames(const std::string& listing);

  private:
    Sleeper& sleeper_;
    std::unique_ptr<ChildProcess> child_;
};

}  // namespace slabkit
