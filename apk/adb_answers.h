// Reading adb's answer to one package install, or to one file push or pull. adb's exit status
// is not reliable across its versions (old clients exit 0 on "Failure [...]"), so the
// printed text is judged, line by line.
#pragma once

#include <string>

namespace slabkit {

// The outcome of one file of an APK worker.
struct TApkFileResult {
    std::string file;  // the local file as the user knows it (not an escaped copy)
    bool ok = false;
    std::string reason;  // why it failed; empty when ok
};

struct TAdbAnswer {
    bool ok = false;
    std::string reason;  // empty when ok
};

// "adb install -r FILE": a "Failure [CODE]" line fails with CODE (the text between
// the brackets); else a "Success" line succeeds; else an adb error fails with its
// message ("error: device not found" -> "device not found"); else a line telling of
// a failure ("failed to copy ...: No space left on device") or the last line printed
// is the reason; no output at all fails as "no answer from adb".
TAdbAnswer ReadInstallAnswer(const std::string& output);

// "adb pull REMOTE LOCAL": fails on an adb error or a line telling of a failure
// ("remote object ... does not exist", "cannot create ..."), and also when
// `targetExists` is false (nothing was saved); succeeds otherwise.
TAdbAnswer ReadPullAnswer(const std::string& output, bool targetExists);

// "adb push LOCAL REMOTE": fails on an adb error or a line telling of a failure
// ("failed to copy ...: Read-only file system", "cannot stat ...", an option adb did
// not know), and when adb printed nothing; succeeds on its summary ("1 file pushed",
// "N KB/s (N bytes in ...)") without such lines.
TAdbAnswer ReadPushAnswer(const std::string& output);

}  // namespace slabkit
