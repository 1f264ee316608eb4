#pragma once

// Runs the diskwright-cli binary the way a user would and captures what it
// printed.

#include "support/temp_tree.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace dwtest {

struct CliRun {
    int exitCode = -1;       // 128 + the signal when one ended it
    bool signalled = false;  // a signal ended it (it did not exit by itself)
    std::string out;
    std::string err;
};

struct CliEnvironment {
    std::vector<std::string> variables;  // "NAME=value", replacing the inherited ones
    int input = -1;                      // standard input; /dev/null when -1
    std::string program;                 // what runCli runs; the build's diskwright-cli when empty
};

// diskwright-cli where the ordinary test account can run it: a copy in
// `tools` (the build folder may lie where that account cannot go, as under
// /root). Call it before switching to that account.
std::string cliForUser(TempTree& tools);

// Runs diskwright-cli with `args`, stdout and stderr captured in files.
CliRun runCli(const TempTree& tree, std::vector<std::string> args, const CliEnvironment& environment = {});
// The same, calling `whileRunning` with the child's pid once it was started.
CliRun runCli(const TempTree& tree, std::vector<std::string> args, const CliEnvironment& environment,
              const std::function<void(pid_t)>& whileRunning);
// Runs any program the same way (trash-list).
CliRun runProgram(const TempTree& tree, const std::string& program, std::vector<std::string> args,
                  const CliEnvironment& environment = {}, const std::function<void(pid_t)>& whileRunning = {});

// `text` split at `separator`; the part after the last separator included.
std::vector<std::string> split(const std::string& text, char separator = '\n');

// A settings file of its own, so that the user's settings never leak in.
inline std::string settingsFile(TempTree& tree, const std::string& content = "")
{
    return tree.write("settings.ini", content);
}

}  // namespace dwtest
