#pragma once

#include <set>
#include <string>
#include <vector>

// The launcher's command line: the program and the set of its arguments.
// Arguments are kept once each, sorted by byte value; the order they were
// given in is not kept. Text is UTF-8.
class CommandLineArgs {
public:
    // From an argument vector: the first element is the program, every
    // further element an argument.
    void parse(const std::vector<std::string>& argv);
    void parse(int argc, const char* const argv[]);

    // The rest of the first argument (in sorted order) that starts with key
    // immediately followed by one of the delimiter characters; empty when
    // none does. The match is case-sensitive.
    std::string getValue(const std::string& key, const std::string& delimiters) const;

    const std::string& getProgram() const { return program_; }
    const std::set<std::string>& getArguments() const { return arguments_; }

private:
    std::string program_;
    std::set<std::string> arguments_;
};
