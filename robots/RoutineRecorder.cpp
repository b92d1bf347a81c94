// The recording: one step a line in the routine language, flushed as it is written, so that
// the file is whole however the session ends.
#include "robots/RoutineRecorder.h"

#include "platform/NewFile.h"
#include "robots/RobotSession.h"
#include "robots/Routine.h"

#include <algorithm>

namespace {

constexpr const char* DATE_FORMAT = "%Y-%m-%d %H:%M:%S UTC";

} // namespace

RoutineRecorder::~RoutineRecorder() {
    if (m_file)
        std::fclose(m_file);
}

bool RoutineRecorder::Open(const std::string& path, bool force, std::time_t at,
                           const std::string& heading, const std::string& address,
                           std::string& error) {
    // The file is made or refused in one step: nothing is overwritten by a file that
    // appeared after a check. Its lines end the same on every system.
    bool exists = false;
    std::string why;
    m_file = plat::CreateNewFile(path, force, exists, why);
    if (!m_file) {
        error = path + ": " +
                (exists ? std::string("exists already; --force writes over it")
                        : "cannot be written: " + why);
        return false;
    }
    m_path = path;
    char date[32];
    std::strftime(date, sizeof date, DATE_FORMAT, std::gmtime(&at));
    Line("# " + heading + " on " + date + " from " + address);
    return true;
}

void RoutineRecorder::Sent(const SessionCommand& command, std::uint64_t startMs,
                           std::uint64_t endMs) {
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
}

void RoutineRecorder::Finish(bool leftWalking) {
    if (!m_file)
        return;
    if (leftWalking)
        Line(WalkingStop().step);
    std::fclose(m_file);
    m_file = nullptr;
}

void RoutineRecorder::Line(const std::string& text) {
    std::fputs((text + "\n").c_str(), m_file);
    std::fflush(m_file);
}
