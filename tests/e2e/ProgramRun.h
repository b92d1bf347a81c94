// One run of the real roxu program, its output in files of a private folder, for the tests
// that run it against roxu-sim.
#pragma once

#include "tests/support/TextLines.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support {

constexpr const char* ROXU = ROXU_PATH;
// Generous enough for the slowest run in these tests, a connection attempt that takes 21 s to give
// up.
constexpr auto RUN_LIMIT = std::chrono::seconds(60);

// Gives an empty text when the file is missing or empty. Binary mode keeps the bytes as the
// program wrote them.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of a program with its output in files of a private folder, which is also the
// settings profile (so the user's own is never read), and a clean environment.
class ProgramRun {
public:
    // The program is already running when the constructor returns. It inherits nothing from the
    // tests' environment: it gets the three settings below and those in env, which win over them.
    ProgramRun(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               const std::string& program = ROXU) {
        // The process id keeps test programs running side by side apart, and the counter keeps the
        // runs within one program apart, as in roxu-run-4242-0 and roxu-run-4242-1.
        m_dir = std::filesystem::temp_directory_path() /
                ("roxu-run-" + std::to_string(getpid()) + "-" + std::to_string(s_runs++));
        std::filesystem::create_directories(m_dir);
        std::vector<std::string> environment = {"PATH=/usr/bin:/bin",
                                                "XDG_CONFIG_HOME=" + Profile().string(),
                                                "HOME=" + m_dir.string()};
        for (const std::string& setting : env) {
            // The name keeps its '=', so HOME= cannot match a longer name that starts with HOME. A
            // setting must contain '=': without it the name would be empty and match every entry.
            const std::string name = setting.substr(0, setting.find('=') + 1);
            std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            environment.push_back(setting);
        }
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        Spawn(argv, environment);
    }
    ~ProgramRun() {
        // After a successful Wait m_pid is -1, so a process id the system may have given to
        // another process is not signalled. A run that is still going is killed and reaped before
        // its folder is removed.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Just the path: the folder is not made here, so a test that puts settings in it creates it
    // first.
    std::filesystem::path Profile() const { return m_dir / "config"; }

    // Its exit status (128 + signal when a signal ended it); -1 if it outlived the limit.
    int Wait(std::chrono::milliseconds limit = RUN_LIMIT) {
        const auto until = std::chrono::steady_clock::now() + limit;
        // Once the process is reaped the loop is skipped, so a second call gives the same status.
        // A program that could not be started gives -1 as well.
        while (m_pid > 0) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                // Exit status 2 stays 2, and an end by SIGINT, signal 2, becomes 130. A program
                // that itself exits with 130 looks the same.
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            // The process is left running, so the caller may wait again; the destructor ends it
            // otherwise.
            if (std::chrono::steady_clock::now() > until)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_status;
    }
    // Reads the output file again every 5 ms. It doesn't notice the program's end, so a run that
    // stops short of count lines uses up the whole limit.
    bool WaitForLines(std::size_t count, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (Lines(Out()).size() < count) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Call this before Wait has reaped the process: m_pid is -1 afterwards, which kill takes to
    // mean every process it may signal.
    void Signal(int signal) { kill(m_pid, signal); }

    std::string Out() const { return ReadFile(m_dir / "out"); }
    std::string Err() const { return ReadFile(m_dir / "err"); }

private:
    // The pointer lists point into the strings of argv and environment, so neither may change
    // before posix_spawn has returned. Both lists end with a null pointer, as exec expects.
    void Spawn(std::vector<std::string>& argv, std::vector<std::string>& environment) {
        std::vector<char*> args, env;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        for (std::string& e : environment)
            env.push_back(e.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Opened in the new process before the program starts, so m_dir must exist by then.
        // Separate files let the tests tell which stream a text went to.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (m_dir / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (m_dir / "err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // There is no search along PATH, so args[0] must be a path to the program. On failure the
        // value of m_pid is not defined, hence the reset.
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    static inline int s_runs = 0;
    std::filesystem::path m_dir;
    // Positive just while there is a child that has not been reaped; Wait, Signal and the
    // destructor depend on that.
    pid_t m_pid = -1;
    int m_status = -1;
};

} // namespace testing_support
