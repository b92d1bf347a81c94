// A child program on Windows: CreateProcess with the extra variables set in this process's own
// environment, which the child inherits, and its handle looked at without waiting.
#include "platform/ChildProcess.h"

#include <windows.h>

namespace plat {

namespace {

HANDLE HandleOf(std::intptr_t process) {
    return reinterpret_cast<HANDLE>(process);
}

// An argument as the C runtime's command-line parser reads it back.
std::string Quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

} // namespace

ChildProcess::~ChildProcess() {
    if (m_process != 0)
        ::CloseHandle(HandleOf(m_process));
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         std::string& error) {
    for (const auto& [name, value] : environment)
        ::SetEnvironmentVariableA(name.c_str(), value.c_str());
    std::string line = Quoted(program);
    for (const std::string& a : arguments) {
        line.push_back(' ');
        line += Quoted(a);
    }
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // No application name: the system looks for the program in this one's folder first.
    if (!::CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &pi)) {
        // Appended, not added: mingw's g++ 12 misreads the sum as an overlapping copy.
        error = "Windows error ";
        error += std::to_string(::GetLastError());
        return false;
    }
    ::CloseHandle(pi.hThread);
    m_process = reinterpret_cast<std::intptr_t>(pi.hProcess);
    return true;
}

bool ChildProcess::Running() {
    if (m_process == 0)
        return false;
    const HANDLE process = HandleOf(m_process);
    if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        return true;
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    m_process = 0;
    m_status = static_cast<int>(code);
    return false;
}

} // namespace plat
