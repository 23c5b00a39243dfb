// The one argument parser of slabkit-cli, driven by the command table (cli.h).
//
// Rules: the first word that is not an option names the command; global options
// (--simulator DIR, -h/--help, -V/--version) may stand anywhere, a command's own options
// anywhere after its name. "--name=value" and "--name value" are the same; a flag takes
// no value. After "--" every word is an operand, even one that starts with "-"; a lone
// "-" is an operand too. Anything else that starts with "-" is an unknown option.
// Operand counts are the command's to check (ParsedLine::CountError).
//
// Thread rules: a pure function.
#pragma once

#include <string>
#include <vector>

#include "shell/cli/cli.h"

namespace slabkit::cli {

struct ParsedLine {
    Invocation call;        // call.command is null when no command was named
    bool help = false;      // -h / --help
    bool version = false;   // -V / --version
    std::string simulator;  // --simulator DIR ("" when not given)
    std::string error;      // a usage error; empty when the line parsed

    // The operand count error of call.command ("missing PATH", "unexpected argument
    // 'x'"); empty when the count fits.
    std::string CountError() const;
};

ParsedLine ParseCommandLine(const std::vector<std::string>& words);

}  // namespace slabkit::cli
