// The recording: one step a line in the routine language, flushed as it is written, so that
// the file is whole however the session ends.
#include "cli/drive/DriveRecorder.h"

#include "cli/drive/DriveSession.h"
#include "link/Commands.h"
#include "robots/Routine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr const char* HEADING = "# recorded by roxu drive";
constexpr const char* DATE_FORMAT = "%Y-%m-%d %H:%M:%S UTC";

} // namespace

DriveRecorder::~DriveRecorder() {
    Finish();
}

bool DriveRecorder::Open(const std::string& path, bool force, std::time_t at,
                         const std::string& address, std::string& error) {
    // "x" creates the file or fails if it exists, in one step: nothing is overwritten by
    // a file that appeared after a check.
    errno = 0;
    m_file = std::fopen(path.c_str(), force ? "w" : "wx");
    if (!m_file) {
        const int why = errno;
        error = path + ": " +
                (why == EEXIST ? std::string("exists already; --force writes over it")
                               : "cannot be written: " + std::string(std::strerror(why)));
        return false;
    }
    m_path = path;
    char date[32];
    std::strftime(date, sizeof date, DATE_FORMAT, std::gmtime(&at));
    Line(std::string(HEADING) + " on " + date + " from " + address);
    return true;
}

void DriveRecorder::Sent(const DriveCommand& command, std::uint64_t startMs, std::uint64_t endMs) {
    if (!m_file)
        return;
    if (m_any && startMs >= m_lastEndMs + GAP_STEP_MS) {
        std::uint64_t gap = (startMs - m_lastEndMs + GAP_STEP_MS / 2) / GAP_STEP_MS * GAP_STEP_MS;
        // A sleep step holds at most ROUTINE_MAX_MS; a longer gap takes several.
        while (gap >= GAP_STEP_MS) {
            const std::uint64_t ms = std::min<std::uint64_t>(gap, ROUTINE_MAX_MS);
            Line("sleep " + std::to_string(ms));
            gap -= ms;
        }
    }
    Line(command.step);
    m_any = true;
    m_lastEndMs = endMs;
    if (command.walks)
        m_walking = true;
    else if (command.text == CMD_STOP_WALK)
        m_walking = false;
}

void DriveRecorder::Finish() {
    if (!m_file)
        return;
    if (m_walking)
        Line(WalkingStop().step);
    m_walking = false;
    std::fclose(m_file);
    m_file = nullptr;
}

void DriveRecorder::Line(const std::string& text) {
    std::fputs((text + "\n").c_str(), m_file);
    std::fflush(m_file);
}
