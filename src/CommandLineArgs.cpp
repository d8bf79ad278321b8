/*
 * Each parse replaces what an earlier one stored, and getValue then scans the sorted set linearly.
 */
#include "src/CommandLineArgs.h"

void CommandLineArgs::parse(const std::vector<std::string>& argv) {
    program_.clear();
    arguments_.clear();
    if (argv.empty()) return;
    program_ = argv[0];
    arguments_.insert(argv.begin() + 1, argv.end());
}

void CommandLineArgs::parse(int argc, const char* const argv[]) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        // A null entry cannot become a std::string; skipping one shifts later entries forward.
        if (argv[i] != nullptr) arguments.emplace_back(argv[i]);
    }
    parse(arguments);
}

std::string CommandLineArgs::getValue(const std::string& key, const std::string& delimiters) const {
    for (const std::string& argument : arguments_) {
        // Guarantees a character at key.size() for the delimiter test.
        if (argument.size() <= key.size()) continue;
        if (argument.compare(0, key.size(), key) != 0) continue;
        if (delimiters.find(argument[key.size()]) == std::string::npos) continue;
        // With key "port" and delimiter "=", "port=80" gives "80"; "port=" gives empty, like no
        // match.
        return argument.substr(key.size() + 1);
    }
    return "";
}
