/*
 * Turns the words of a command line into a ParsedLine in one pass. The first plain word picks the
 * command and later plain words become operands. Option words are looked up in the global table,
 * then in the chosen command's table. Parsing stops at the first error, and operand counts are
 * checked separately by CountError.
 */
#include "shell/cli/cli_arguments.h"

namespace slabkit::cli {

namespace {

const CliOption* FindOption(const std::vector<CliOption>& options, const std::string& name) {
    for (const CliOption& option : options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// Some command's own option, for the hint when it stands before the command name.
bool AnyCommandHasOption(const std::string& name) {
    for (const CliCommand& command : Commands()) {
        if (FindOption(command.options, name)) return true;
    }
    return false;
}

}  // namespace

// Without a command there is nothing to count against, so there is no error.
std::string ParsedLine::CountError() const {
    if (!call.command) return std::string();
    const CliCommand& command = *call.command;
    const int count = static_cast<int>(call.operands.size());
    if (count < command.minOperands) {
        return std::string(command.name) + ": missing argument (expected " + command.operands + ")";
    }
    if (command.maxOperands != CliCommand::kAnyNumber && count > command.maxOperands) {
        // Names the first extra operand: with maxOperands 1 and operands a b, index 1 gives 'b'.
        return std::string(command.name) + ": unexpected argument '" +
               call.operands[static_cast<size_t>(command.maxOperands)] + "'";
    }
    return std::string();
}

ParsedLine ParseCommandLine(const std::vector<std::string>& words) {
    ParsedLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size() && line.error.empty(); ++i) {
        const std::string& word = words[i];
        // A lone "-", an empty word and every word after "--" are plain words, not options.
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            if (!line.call.command) {
                line.call.command = FindCommand(word);
                if (!line.call.command) line.error = "unknown command '" + word + "'";
            } else {
                line.call.operands.push_back(word);
            }
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "-h" || word == "--help") {
            line.help = true;
            continue;
        }
        if (word == "-V" || word == "--version") {
            line.version = true;
            continue;
        }
        const size_t equals = word.find('=');
        const bool isLong = word.rfind("--", 0) == 0;
        // Only long options split at '='; a short word is looked up whole, '=' included.
        const std::string name = isLong ? word.substr(0, equals) : word;
        const CliOption* option = FindOption(GlobalOptions(), name);
        // A command's own option is known only once the command name has been read, so it must
        // come after the name.
        if (!option && line.call.command) option = FindOption(line.call.command->options, name);
        if (!option) {
            if (!line.call.command && AnyCommandHasOption(name)) {
                line.error = "option '" + name + "' goes after the command name";
            } else {
                line.error = "unknown option '" + name + "'";
                if (line.call.command)
                    line.error = std::string(line.call.command->name) + ": " + line.error;
            }
            break;
        }
        std::string value;
        if (option->value == nullptr) {
            // A flag takes no '=' value; it is stored with an empty value.
            if (isLong && equals != std::string::npos) {
                line.error = "option '" + name + "' takes no value";
                break;
            }
        } else if (isLong && equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            // The next word is taken as the value even when it starts with a dash.
            value = words[++i];
        } else {
            line.error = "option '" + name + "' needs a value (" + option->value + ")";
            break;
        }
        // --simulator is kept in its own field rather than in the options map, and its value must
        // not be empty.
        if (name == "--simulator") {
            if (value.empty()) {
                line.error = "option '--simulator' needs a state folder";
                break;
            }
            line.simulator = value;
        } else {
            line.call.options[name] = value;
        }
    }
    return line;
}

}  // namespace slabkit::cli
