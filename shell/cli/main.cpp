// slabkit-cli [--simulator DIR] COMMAND [ARGS...]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "flash/scratch_folder.h"
#include "foundation/locale_setup.h"
#include "shell/cli/cli.h"

namespace slabkit::cli {

int Fail(const std::string& message) {
    std::fprintf(stderr, "slabkit-cli: %s\n", message.c_str());
    return 1;
}

namespace {

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: slabkit-cli [--simulator DIR] COMMAND [ARGS...]\n\ncommands:\n");
    for (const CliCommand& command : Commands()) {
        std::string head = std::string(command.name) + " " + command.usage;
        std::fprintf(out, "  %-36s %s\n", head.c_str(), command.help);
    }
}

}  // namespace
}  // namespace slabkit::cli

int main(int argc, char** argv) {
    using namespace slabkit::cli;
    slabkit::SetLocaleFromEnvironment();
    Args args(argv + 1, argv + argc);
    // --simulator DIR points every tablet access at a simulator state folder.
    if (args.size() >= 2 && args[0] == "--simulator") {
        setenv("SLABKIT_SIMULATOR", args[1].c_str(), 1);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        PrintUsage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    // Scratch folders a crashed or killed run left behind.
    slabkit::RemoveAbandonedScratchFolders();
    for (const CliCommand& command : Commands()) {
        if (args[0] == command.name) {
            return command.run(Args(args.begin() + 1, args.end()));
        }
    }
    std::fprintf(stderr, "slabkit-cli: unknown command '%s'\n\n", args[0].c_str());
    PrintUsage(stderr);
    return 2;
}
