// roxu-sim.exe as a Windows child process: its stdout on the log, stopped by Ctrl-C.
#include "tests/support/SimRobot.h"

#include <windows.h>

namespace {

constexpr const char* SIM_PATH = ROXU_SIM_PATH;
constexpr UINT KILLED_EXIT_CODE = 128 + 9;

HANDLE ProcessOf(std::intptr_t process) {
    return reinterpret_cast<HANDLE>(process);
}

} // namespace

std::string SimRobot::MakeLogFile() {
    char dir[MAX_PATH];
    char path[MAX_PATH];
    const DWORD n = ::GetTempPathA(sizeof dir, dir);
    if (n == 0 || n >= sizeof dir || ::GetTempFileNameA(dir, "sim", 0, path) == 0)
        return {};
    return path;
}

void SimRobot::RemoveLogFile(const std::string& path) {
    ::DeleteFileA(path.c_str());
}

bool SimRobot::Start(const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    // Shared, so that the test reads the log while the simulator writes it.
    HANDLE log = ::CreateFileA(m_logPath.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return false;
    std::string line = std::string("\"") + SIM_PATH + "\"";
    for (const std::string& a : args)
        line += " " + a;
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = log;
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // A console of its own, so that a Ctrl-C pressed there reaches no one else.
    const BOOL started = ::CreateProcessA(SIM_PATH, buffer.data(), nullptr, nullptr, TRUE,
                                          CREATE_NEW_CONSOLE, nullptr, nullptr, &si, &pi);
    ::CloseHandle(log);
    if (!started)
        return false;
    ::CloseHandle(pi.hThread);
    m_process = reinterpret_cast<std::intptr_t>(pi.hProcess);
    return true;
}

// The simulator has a console of its own; this process joins it for as long as it takes to
// press Ctrl-C there, ignoring the key itself.
void SimRobot::AskToStop() {
    const DWORD pid = ::GetProcessId(ProcessOf(m_process));
    ::FreeConsole();
    if (!::AttachConsole(pid))
        return;
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    ::FreeConsole();
}

void SimRobot::Kill() {
    ::TerminateProcess(ProcessOf(m_process), KILLED_EXIT_CODE);
}

bool SimRobot::Reap(bool wait) {
    const HANDLE process = ProcessOf(m_process);
    if (::WaitForSingleObject(process, wait ? INFINITE : 0) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    m_status = static_cast<int>(code);
    m_running = false;
    return true;
}
