// A child program on POSIX: posix_spawnp with the extra variables, waitpid without waiting.
#include "platform/ChildProcess.h"

#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace plat {

ChildProcess::~ChildProcess() = default;

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         std::string& error) {
    // posix_spawnp wants writable char pointers, so the strings are copied. Each list is complete
    // before its pointers are taken, since growth could move the text.
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    // The rest of our environment is inherited, less the names given. The '=' test matches whole
    // names: PATH replaces "PATH=/bin" but leaves "PATHX=1".
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const auto& [name, value] : environment)
            replaced = replaced || (std::strncmp(*e, name.c_str(), name.size()) == 0 &&
                                    (*e)[name.size()] == '=');
        if (!replaced)
            envp.push_back(*e);
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    // Returns the error number itself instead of setting errno.
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (rc != 0) {
        error = std::strerror(rc);
        return false;
    }
    m_process = pid;
    return true;
}

bool ChildProcess::Running() {
    if (m_process == 0)
        return false;
    int status = 0;
    const pid_t pid = static_cast<pid_t>(m_process);
    if (::waitpid(pid, &status, WNOHANG) != pid)
        return true;
    // A child ended by a signal gets 128 plus its number, as in shells: signal 9 gives 137.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The child has been reaped and its pid may be reused, so later calls must not wait on it.
    m_process = 0;
    return false;
}

} // namespace plat
