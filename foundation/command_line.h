// TCommandLine: one interactive "adb shell" child with a pipe into its standard input.
// Owned and used by one thread; destroying it ends the child.
#pragma once

#include <string>
#include <vector>

namespace slabkit {

class TCommandLine {
public:
    TCommandLine();
    ~TCommandLine();
    TCommandLine(const TCommandLine&) = delete;
    TCommandLine& operator=(const TCommandLine&) = delete;

    // Starts AdbProgram() + "shell". A failed start is not reported: later sends
    // write into nothing and reads return empty texts.
    void Start();
    // Writes text + "\r\n" in one write.
    void SendLine(const std::string& text);
    // What the shell has written and not yet been read; never waits for more.
    std::string ReadAvailable();
    // Clears `list`, then fills it with the .apk file names of /data/app.
    void ListApkFiles(std::vector<std::string>& list);

private:
    int pid_ = -1;
    int outRead_ = -1;
    int inWrite_ = -1;
};

}  // namespace slabkit
