// The window program's command line: `slabkit [LINK]`, plus -h/--help, -V/--version and
// --register-handler, which are answered without a window (or a display). A word that starts with
// "-" is never taken for a link: it is an unknown option (after "--" the next word is the link
// whatever it starts with). Qt's own options (-platform, -style...) are taken out by
// QApplication before the rest is read.
// Thread rules: pure functions.
#pragma once

#include <string>
#include <vector>

namespace slabkit {

struct FWindowCommandLine {
    enum class Action { Run, Help, Version, RegisterHandler, UsageError };
    Action action = Action::Run;
    std::string link;   // Run: the link for the link handler ("" for none)
    std::string error;  // UsageError: what is wrong
};

// Only help, version and the handler registration (alone on the line), looked for
// before the window system starts (the words are the raw argv[1..], Qt's options still
// in them); Run otherwise.
FWindowCommandLine EarlyWindowCommandLine(const std::vector<std::string>& words);
// The whole line, once Qt has taken its options out.
FWindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& words);

std::string WindowHelpText();
std::string WindowVersionText();
// What the program says when the window system cannot start (`reason`: Qt's words).
std::string NoDisplayText(const std::string& reason);

}  // namespace slabkit
