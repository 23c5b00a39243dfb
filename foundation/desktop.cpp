#include "foundation/UGlobal.h"
#include "foundation/ascii_text.h"
#include "foundation/command_runner.h"
#include "foundation/launch.h"

namespace slabkit {
// Only web addresses go to the desktop's opener: a page could otherwise hand us a
// file: address, a local path or another scheme and have it opened or run.
bool OpenUrl(const std::string& address) {
    if (!StartsWithIgnoringAsciiCase(address, "http://") &&
        !StartsWithIgnoringAsciiCase(address, "https://")) {
        return false;
    }
    return StartDetached("xdg-open", {address}, true);
}

void RunElevated(const std::string& program, const std::vector<std::string>& params) {
    // pkexec wants the program's full path.
    std::vector<std::string> args{ResolveProgram(program)};
    args.insert(args.end(), params.begin(), params.end());
    StartDetached("pkexec", args, false);
}

}  // namespace slabkit
