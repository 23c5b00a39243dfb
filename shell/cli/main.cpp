// slabkit-cli [OPTIONS] COMMAND [ARGS...]: see cli.h and `slabkit-cli --help`.
#include <string>
#include <vector>

#include "foundation/locale_setup.h"
#include "shell/cli/cli_run.h"

int main(int argc, char** argv) {
    slabkit::SetLocaleFromEnvironment();
    const std::vector<std::string> words(argv + 1, argv + argc);
    return slabkit::cli::FinishOutput(slabkit::cli::RunCommandLine(words));
}
