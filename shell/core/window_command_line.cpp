/*
 * Reads the window program's command line in two passes and builds its fixed texts.
 * EarlyWindowCommandLine looks only for help, version and the handler registration.
 * ParseWindowCommandLine runs it first and, only while the result is Run, checks the words for
 * unknown options and a single link. The help and version texts are constants, and the no-display
 * text depends on the environment.
 */
#include "shell/core/window_command_line.h"

#include <cstdlib>

#include "foundation/version.h"

namespace slabkit {

namespace {

bool IsHelp(const std::string& word) { return word == "-h" || word == "--help"; }
bool IsVersion(const std::string& word) { return word == "-V" || word == "--version"; }

}  // namespace

FWindowCommandLine EarlyWindowCommandLine(const std::vector<std::string>& words) {
    FWindowCommandLine line;
    // The registration counts only as the sole word, so "--register-handler LINK" falls through
    // here and is later refused as an unknown option.
    if (words.size() == 1 && words[0] == "--register-handler") {
        line.action = FWindowCommandLine::Action::RegisterHandler;
        return line;
    }
    for (const std::string& word : words) {
        // Words after "--" are not read as options, so a link spelled "-h" stays a link.
        if (word == "--") break;
        // Help wins whatever the order, because version is taken only while the action is still
        // Run and help overwrites it. Example: both "-V -h" and "-h -V" give Help.
        if (IsHelp(word)) line.action = FWindowCommandLine::Action::Help;
        if (IsVersion(word) && line.action == FWindowCommandLine::Action::Run) {
            line.action = FWindowCommandLine::Action::Version;
        }
    }
    return line;
}

FWindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& words) {
    FWindowCommandLine line = EarlyWindowCommandLine(words);
    // Help, version and registration are answered as they are, without checking the other words
    // for errors.
    if (line.action != FWindowCommandLine::Action::Run) return line;
    bool optionsEnded = false;
    bool haveLink = false;
    for (const std::string& word : words) {
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        // An empty word is not an option and is taken as the link.
        if (!optionsEnded && !word.empty() && word[0] == '-') {
            // Each error clears a link already taken, so a UsageError never carries one.
            line.link.clear();
            line.action = FWindowCommandLine::Action::UsageError;
            line.error = "unknown option '" + word + "'";
            return line;
        }
        // A second word is refused even after "--". Example: "a -- b" takes a, skips the separator
        // and fails on b; a second "--" after the first is itself taken as the link.
        if (haveLink) {
            line.link.clear();
            line.action = FWindowCommandLine::Action::UsageError;
            line.error = "unexpected argument '" + word + "' (one link at most)";
            return line;
        }
        line.link = word;
        haveLink = true;
    }
    return line;
}

std::string WindowHelpText() {
    return "usage: slabkit [OPTIONS] [LINK]\n"
           "\n"
           "Slabkit's window: tablet state, flashing, packages, files and downloads. One window\n"
           "runs per user; a second start hands LINK (a catalog hand-off link, longer than 10\n"
           "bytes) to the running window and ends. For headless and scripted work use "
           "slabkit-cli.\n"
           "\n"
           "options:\n"
           "  -h, --help       show this help\n"
           "  -V, --version    print the program's version\n"
           "  --register-handler\n"
           "                   make this program the user's handler of slabkit: links, and end\n"
           "  --               end of options: the next word is the link\n"
           "  Qt's own options (-platform NAME, -style NAME, -display DISPLAY...) are accepted "
           "too.\n"
           "\n"
           "environment:\n"
           "  SLABKIT_SIMULATOR  a simulator state folder: the window talks to the simulated "
           "tablet\n"
           "  SLABKIT_TRACE      when set and not empty, diagnostic lines on stderr\n"
           "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM\n"
           "                     where the window is shown\n"
           "\n"
           "files: set.ini, services.ini and download.db next to a portable program, in\n"
           "~/.config/slabkit/ and ~/.local/share/slabkit/ for an installed one; downloads in the\n"
           "documents folder's Tovix/ (slabkit-cli --help shows the paths on this machine).\n"
           "\n"
           "exit status: 0 closed normally, 1 could not start (no display), 2 usage error.\n";
}

std::string WindowVersionText() { return std::string("Slabkit ") + kProgramVersion + "\n"; }

std::string NoDisplayText(const std::string& reason) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string text = "slabkit: cannot open the window: ";
    // A variable set to an empty string counts as unset, so "no display" is named only when both
    // variables are missing or empty.
    if ((!display || !*display) && (!wayland || !*wayland)) {
        text += "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    } else {
        text += "the display did not answer";
    }
    text += ".\nStart it in a desktop session, or use slabkit-cli without a display.\n";
    // Qt's reason goes on its own line in parentheses and is left out when it is empty.
    if (!reason.empty()) text += "(" + reason + ")\n";
    return text;
}

}  // namespace slabkit
