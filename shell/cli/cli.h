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

}  // namespace slabkit::cli
