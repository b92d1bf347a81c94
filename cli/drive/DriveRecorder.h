// roxu drive --record: every command that went out, as a routine that roxu run plays back,
// with the pauses between the commands as they were.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

struct DriveCommand;

class DriveRecorder {
public:
    // Gaps are kept to this many milliseconds; a shorter gap is left out.
    static constexpr std::uint64_t GAP_STEP_MS = 10;

    DriveRecorder() = default;
    ~DriveRecorder();
    DriveRecorder(const DriveRecorder&) = delete;
    DriveRecorder& operator=(const DriveRecorder&) = delete;

    // Creates the file at path, over an existing one only with force, and writes the comment
    // line on top: when (at) and the robot's address. False with error saying why.
    bool Open(const std::string& path, bool force, std::time_t at, const std::string& address,
              std::string& error);
    // A command that went out between startMs and endMs: a sleep for the gap since the last
    // one ended, then its step. Each step is on disk when this returns.
    void Sent(const DriveCommand& command, std::uint64_t startMs, std::uint64_t endMs);
    // The walking stop if the robot was left walking, and the file closed. Leaving calls it;
    // so does the destructor.
    void Finish();

    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }

private:
    void Line(const std::string& text);

    std::FILE* m_file = nullptr;
    std::string m_path;
    std::uint64_t m_lastEndMs = 0;
    bool m_any = false;
    bool m_walking = false;
};
