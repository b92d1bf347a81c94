// A routine played by a troupe: each command to all robots together, each question to all
// side by side, and a robot whose send failed left out of what follows.
#pragma once

#include "robots/Routine.h"
#include "robots/Troupe.h"

#include <functional>
#include <string>
#include <vector>

class TroupeRoutineRobot final : public RoutineRobot {
public:
    TroupeRoutineRobot(Troupe& troupe, std::function<bool()> interrupted,
                       std::function<bool(const std::string&)> print);

    std::size_t Count() const override { return m_troupe.Size(); }
    std::string Label(std::size_t robot) const override;
    std::vector<std::size_t> Send(const std::string& command) override;
    std::vector<int> Query(const char* variable, const std::vector<std::size_t>& robots) override;
    bool Interrupted() override { return m_interrupted && m_interrupted(); }
    bool Print(const std::string& line) override { return m_print(line); }

    // The robots whose send failed, in the troupe's order.
    const std::vector<std::size_t>& Failed() const { return m_failed; }
    // Ends a run that stops early: the walking stop to every robot whose link still works,
    // all at once. The robots whose stop could not be sent.
    std::vector<std::size_t> StopWalking();

private:
    std::vector<std::size_t> Reachable() const;

    Troupe& m_troupe;
    std::function<bool()> m_interrupted;
    std::function<bool(const std::string&)> m_print;
    std::vector<std::size_t> m_failed;
};
