// Helper child for the runner tests. The first argument picks what it does:
//   argv ARGS...   prints each argument on its own line, LF-ended
//   crcrlf         writes "a\r\r\nb" (no final line end)
//   nul            writes one 255-byte block "abc\0" + filler, then "tail"
//   sleep MS TEXT  sleeps MS milliseconds, then prints TEXT
//   big N          writes N bytes of 'x' (a child that would stall on a full pipe)
//   grandchild     starts a grandchild that keeps stdout open and sleeps, prints
//                  "grandchild PID" and exits at once
//   stream MS      like grandchild, but the grandchild prints a line every MS ms
//   work MS N FILE sleeps MS milliseconds, writes N bytes of 'x', then writes "done"
//                  into FILE (a command that keeps working after the runner returned)
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void WriteBytes(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::exit(3);
        done += static_cast<size_t>(n);
    }
}

void SleepMs(long ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

int StartGrandchild(long streamMs) {
    pid_t pid = fork();
    if (pid == 0) {
        // Keeps the inherited stdout open for a long time, like an adb server.
        for (int i = 0; i < 600; ++i) {
            if (streamMs > 0) {
                WriteBytes("more\n");
                SleepMs(streamMs);
            } else {
                SleepMs(100);
            }
        }
        _exit(0);
    }
    WriteBytes("grandchild " + std::to_string(pid) + "\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if (mode == "argv") {
        for (int i = 2; i < argc; ++i) WriteBytes(std::string(argv[i]) + "\n");
    } else if (mode == "crcrlf") {
        WriteBytes("a\r\r\nb");
    } else if (mode == "nul") {
        std::string block("abc\0", 4);
        block.resize(255, 'z');
        WriteBytes(block + "tail");
    } else if (mode == "sleep" && argc >= 4) {
        SleepMs(std::atol(argv[2]));
        WriteBytes(argv[3]);
    } else if (mode == "big" && argc >= 3) {
        WriteBytes(std::string(static_cast<size_t>(std::atol(argv[2])), 'x'));
    } else if (mode == "work" && argc >= 5) {
        SleepMs(std::atol(argv[2]));
        WriteBytes(std::string(static_cast<size_t>(std::atol(argv[3])), 'x'));
        std::ofstream(argv[4]) << "done";
    } else if (mode == "grandchild") {
        return StartGrandchild(0);
    } else if (mode == "stream" && argc >= 3) {
        return StartGrandchild(std::atol(argv[2]));
    } else {
        return 2;
    }
    return 0;
}
