// Shared pieces of slabkit-cli's commands.
#pragma once

#include <string>
#include <vector>

namespace slabkit::cli {

using Args = std::vector<std::string>;

struct CliCommand {
    const char* name;
    const char* usage;  // arguments, shown in the help text
    const char* help;   // one line
    int (*run)(const Args& args);
};

// Every command, in the order the help text lists them.
const std::vector<CliCommand>& Commands();

// Prints "slabkit-cli: " + message to stderr and returns the exit code 1.
int Fail(const std::string& message);

// A text that came from a file or an archive, safe to print on a terminal: control
// characters (and DEL) as \n, \t or \xNN, backslashes doubled; `keepLines` leaves line
// ends and tabs alone for multi-line texts.
std::string Printable(const std::string& text, bool keepLines = false);

}  // namespace slabkit::cli
