// roxu-sim as a POSIX child process: spawned with its stdout on the log, stopped by SIGTERM.
#include "tests/support/SimRobot.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed on so that the simulator inherits the
// test's environment.
extern char** environ;

namespace {

// Has to be a path, since posix_spawn does not search PATH.
constexpr const char* SIM_PATH = ROXU_SIM_PATH;

// Follows the shell: exit(3) gives 3, an end by SIGTERM (15) gives 143.
int StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

} // namespace

std::string SimRobot::MakeLogFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/roxu-sim-XXXXXX.log";
    // mkstemps writes the chosen name over the X's, so it needs a writable buffer with its own
    // NUL.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    // 4 is the length of the ".log" suffix that must stay unchanged.
    int fd = mkstemps(path.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    return path.data();
}

void SimRobot::RemoveLogFile(const std::string& path) {
    ::unlink(path.c_str());
}

bool SimRobot::Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {SIM_PATH};
    all.insert(all.end(), args.begin(), args.end());
    // Points into the strings of all, which must therefore stay unchanged until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child as its stdout. There is no O_CREAT, so MakeLogFile must have made the
    // file, and the mode of 0 has no effect.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_logPath.c_str(), O_WRONLY | O_TRUNC,
                                     0);
    pid_t pid = -1;
    // Returns the error number itself instead of setting errno.
    int rc = posix_spawn(&pid, SIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    m_process = pid;
    return true;
}

void SimRobot::AskToStop() {
    ::kill(static_cast<pid_t>(m_process), SIGTERM);
}

void SimRobot::Kill() {
    ::kill(static_cast<pid_t>(m_process), SIGKILL);
}

bool SimRobot::Reap(bool wait) {
    int waitStatus = 0;
    const pid_t pid = static_cast<pid_t>(m_process);
    pid_t r = ::waitpid(pid, &waitStatus, wait ? 0 : WNOHANG);
    // 0 means still running (WNOHANG) and -1 an error; neither changes any state. After success
    // the pid may be reused by the system, so m_running keeps callers from signalling it again.
    if (r != pid)
        return false;
    m_status = StatusOf(waitStatus);
    m_running = false;
    return true;
}
