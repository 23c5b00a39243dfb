// The one place where child programs are started. Programs always run from an
// argument vector, never through a shell; the text form of a command line is for
// fixed command lines without names, traces and error messages.
//
// A bare "adb" resolves to the program folder first, then PATH. When the environment
// variable SLABKIT_SIMULATOR names a simulator state folder, "adb" resolves to the
// simulator's fake adb (the program's share folder + "simulator/adb", which is the
// program folder for a portable build; see foundation/folders.h) instead.
//
// Thread rules: every call has its own pipe and child; call from any thread.
#pragma once

#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace slabkit {

// A program and its arguments. `Parse` splits a command-line text into words
// (blanks separate, double quotes group and are removed, no other escapes).
struct Command {
    std::vector<std::string> args;

    Command() = default;
    Command(std::initializer_list<std::string> list) : args(list) {}
    explicit Command(std::vector<std::string> list) : args(std::move(list)) {}
    static Command Parse(const std::string& commandLine);
    // Text form for traces and error messages: words joined by blanks, a word with
    // blanks or quotes shown in double quotes.
    std::string Text() const;
};

// Raised by RunCommandToEnd when the program cannot be started. what() is
// "Could   not   execute   command   line! \r" + the command line.
class CommandStartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Full path of the program a command's first word resolves to ("adb" rules above).
std::string ResolveProgram(const std::string& program);
// Folder + "adb" path used for the interactive shell.
std::string AdbProgram();

// Runs the command with stdout+stderr on one pipe. Without waitForExit it returns
// what was printed within 500 ms (the child keeps running); with it, it waits for
// the end, checking `stop` every 500 ms. Output ends at the first NUL byte and every
// line (CR LF, lone LF or lone CR) is given a CR LF ending. A program that cannot be
// started gives an empty text.
std::string RunCommand(const Command& command, bool waitForExit = false, std::stop_token stop = {});
std::string RunCommand(const std::string& commandLine, bool waitForExit = false,
                       std::stop_token stop = {});

// Runs the command and reads all it prints until the output ends: " " + the bytes
// as they came (each 255-byte chunk cut at its first NUL). Throws CommandStartError.
// Returns in bounded time after the child ends even when a grandchild (an adb
// server) keeps the inherited pipe open.
std::string RunCommandToEnd(const Command& command);
std::string RunCommandToEnd(const std::string& commandLine);

// Start a program and return at once; errors are swallowed. "Hidden" differs only
// on platforms with console windows; both detach the child.
void LaunchProgram(const std::string& program, const std::vector<std::string>& params);
void LaunchProgramHidden(const std::string& program, const std::vector<std::string>& params);

}  // namespace slabkit
