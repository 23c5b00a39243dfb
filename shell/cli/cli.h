// Shared pieces of slabkit-cli's commands: the command table, what the one argument
// parser hands a command, and the output policy.
//
// Output policy: results on stdout; failures, progress and notes on stderr. Exit codes:
// 0 done, 1 failed, 2 usage error, 128 + the signal when Ctrl-C (130) or SIGTERM (143)
// stopped a command (see cli_interrupt.h).
//
// Adding an option to a command is one line: append {"--name", "VALUE" (or nullptr for a
// flag), "help text"} to the command's option list in cli_commands.cpp, and read it in the
// command with `call.Has("--name")` or `call.Value("--name")`. The parser, the help, the
// usage lines and the man page check pick it up from the table.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace slabkit::cli {

inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct CliOption {
    const char* name;   // "--db"; the global options also have a short form
    const char* value;  // the value's name in the help ("FILE"); nullptr for a flag
    const char* help;   // one line
};

struct Invocation;

struct CliCommand {
    const char* name;
    const char* operands;  // as the usage line shows them: "REMOTE... LOCAL_DIR"
    int minOperands;
    int maxOperands;  // kAnyNumber for no limit
    std::vector<CliOption> options;
    const char* help;  // one line
    int (*run)(const Invocation& call);
    // The command talks to adb: a missing adb is reported before it runs.
    bool needsAdb = false;

    static constexpr int kAnyNumber = -1;
};

// One command line, parsed: the command, its operands in order and its options (the
// last value given wins; a flag's value is empty).
struct Invocation {
    const CliCommand* command = nullptr;
    std::vector<std::string> operands;
    std::map<std::string, std::string> options;

    bool Has(const std::string& name) const { return options.count(name) > 0; }
    std::string Value(const std::string& name, const std::string& fallback = "") const {
        auto found = options.find(name);
        return found == options.end() ? fallback : found->second;
    }
};

// Every command, in the order the help lists them.
const std::vector<CliCommand>& Commands();
const CliCommand* FindCommand(const std::string& name);
// The options every command takes, anywhere on the line.
const std::vector<CliOption>& GlobalOptions();

// Prints "slabkit-cli: " + message to stderr and returns 1.
int Fail(const std::string& message);
// Prints "slabkit-cli: " + message and the command's usage line to stderr; returns 2.
int UsageError(const CliCommand& command, const std::string& message);
// "usage: slabkit-cli ls [OPTIONS] PATH".
std::string UsageLine(const CliCommand& command);
// The program's help (commands, options, environment, files, exit codes) and one
// command's help.
void PrintProgramHelp(std::FILE* out);
void PrintCommandHelp(const CliCommand& command, std::FILE* out);

// A text that came from a file or an archive, safe to print on a terminal: control
// characters (and DEL) as \n, \t or \xNN, backslashes doubled; `keepLines` leaves line
// ends and tabs alone for multi-line texts.
std::string Printable(const std::string& text, bool keepLines = false);

}  // namespace slabkit::cli
