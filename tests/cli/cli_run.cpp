/*
 * Starts a program as a child process with stdout and stderr redirected to files beside the
 * temporary tree, and stdin taken from a given descriptor or /dev/null. The child's environment is
 * the inherited one with the given variables replacing any of the same name. An optional callback
 * runs while the child runs, then the parent waits and collects the exit status and both outputs.
 * The capture files are named by the test process's pid, so a test that reads the error file while
 * the child runs must build the same name.
 */
#include "cli/cli_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

// POSIX leaves this declaration to the program. It gives the inherited environment to copy from.
extern char** environ;

namespace dwtest {

namespace {

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        // The name keeps its '=', so an override "HOME=…" replaces HOME but not a variable such as
        // HOMEDIR.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        bool replaced = false;
        for (const std::string& other : overrides)
            replaced = replaced || other.compare(0, name.size(), name) == 0;
        if (!replaced)
            result.push_back(variable);
    }
    // Overrides go last, after the inherited variables they did not replace.
    result.insert(result.end(), overrides.begin(), overrides.end());
    return result;
}

// The pointers borrow each string's buffer, so `strings` must outlive the result and stay
// unchanged. The final null ends argv or envp.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& text : strings)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

CliRun runProgram(const TempTree& tree, const std::string& program, std::vector<std::string> args,
                  const CliEnvironment& environment, const std::function<void(pid_t)>& whileRunning)
{
    std::string outPath = tree.path("../") + "cli-out-" + std::to_string(::getpid());
    std::string errPath = outPath + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The descriptor is duplicated onto the child's fd 0. The caller keeps its own copy and closes
    // it.
    if (environment.input >= 0)
        posix_spawn_file_actions_adddup2(&actions, environment.input, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The program name becomes argv[0], ahead of the caller's arguments.
    args.insert(args.begin(), program);
    std::vector<char*> argv = pointers(args);
    std::vector<std::string> variables = mergedEnvironment(environment.variables);
    std::vector<char*> envp = pointers(variables);
    pid_t pid = 0;
    CliRun run;
    // posix_spawnp looks the name up in PATH when it has no slash. If the spawn fails, exitCode
    // stays -1.
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        // The callback runs before waitpid, while the child is still running.
        if (whileRunning)
            whileRunning(pid);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A signal-ended child is reported as 128 plus the signal number.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.signalled = !WIFEXITED(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return run;
}

CliRun runCli(const TempTree& tree, std::vector<std::string> args, const CliEnvironment& environment)
{
    return runProgram(tree, environment.program.empty() ? std::string(DW_CLI_PATH) : environment.program,
                      std::move(args), environment);
}

CliRun runCli(const TempTree& tree, std::vector<std::string> args, const CliEnvironment& environment,
              const std::function<void(pid_t)>& whileRunning)
{
    return runProgram(tree, environment.program.empty() ? std::string(DW_CLI_PATH) : environment.program,
                      std::move(args), environment, whileRunning);
}

std::string cliForUser(TempTree& tools)
{
    // The copy and the folders leading to it are made readable and executable by every account.
    const std::string copy = tools.write("bin/diskwright-cli", readFile(DW_CLI_PATH));
    ::chmod(tools.root().c_str(), 0755);
    ::chmod(tools.path("bin").c_str(), 0755);
    ::chmod(copy.c_str(), 0755);
    return copy;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    // The condition `start <= size` means a trailing separator yields a final empty part, so
    // "a\nb\n" gives "a", "b", "". An empty text gives one empty string.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace dwtest
