// A session written down as it goes: every command that went out, as a routine that roxu run
// plays back, with the pauses between the commands as they were.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

struct SessionCommand;

class RoutineRecorder {
public:
    // Gaps are kept to this many milliseconds; a shorter gap is left out.
    static constexpr std::uint64_t GAP_STEP_MS = 10;

    RoutineRecorder() = default;
    ~RoutineRecorder();
    RoutineRecorder(const RoutineRecorder&) = delete;
    RoutineRecorder& operator=(const RoutineRecorder&) = delete;

    // Creates the file at path, over an existing one only with force, and writes the comment
    // line on top: what wrote it (heading), when (at) and the robot's address. False with
    // error saying why.
    bool Open(const std::string& path, bool force, std::time_t at, const std::string& heading,
              const std::string& address, std::string& error);
    // A command that went out between startMs and endMs (a session's listener): a sleep for
    // the gap since the last one ended, then its step. Each step is on disk when this returns.
    void Sent(const SessionCommand& command, std::uint64_t startMs, std::uint64_t endMs);
    // The walking stop if the robot was left walking (the session's word for it), and the file
    // closed.
    void Finish(bool leftWalking);

    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }

private:
    void Line(const std::string& text);

    std::FILE* m_file = nullptr;
    std::string m_path;
    std::uint64_t m_lastEndMs = 0;
    bool m_any = false;
};
