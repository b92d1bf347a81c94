// A troupe of links: the side-by-side work of the platform, the shared pause of the sender.
#include "robots/Troupe.h"

#include "link/RobotVocabulary.h"
#include "link/SendCommand.h"
#include "platform/Parallel.h"

// Works several robot links as a group, with a robot's index leading to its entry in three vectors
// of equal length: members, links and reports. The constructor makes one link for each member, and
// Reopen passes the report at the same index to the link's Open. Opening and asking run side by
// side through plat::RunSideBySide, while SendTogether hands all its links to SendAndSettleAll in
// one call.
Troupe::Troupe(std::vector<TroupeMember> members)
    : m_members(std::move(members)), m_reports(m_members.size()) {
    for (std::size_t i = 0; i < m_members.size(); ++i)
        m_links.push_back(std::make_unique<CRobotLink>());
}

void Troupe::OpenAll(const TroupeOpenProgress& progress) {
    EachTogether(All(), [&](std::size_t robot) {
        OpenProgress told;
        // Without a progress function told stays empty, since a wrapper around an empty one would
        // throw when called. progress can be held by reference because EachTogether waits for all
        // the work; robot is copied, as each lane has its own.
        if (progress)
            told = [&progress, robot](const OpenStep& step) { progress(robot, step); };
        Reopen(robot, told);
    });
}

bool Troupe::Reopen(std::size_t robot, const OpenProgress& progress) {
    m_links[robot]->Close();
    return m_links[robot]->Open(m_members[robot].address, m_reports[robot], progress);
}

std::vector<std::size_t> Troupe::NotOpened() const {
    std::vector<std::size_t> robots;
    for (std::size_t i = 0; i < Size(); ++i) {
        if (!Opened(i))
            robots.push_back(i);
    }
    return robots;
}

std::vector<std::size_t> Troupe::SendTogether(const std::string& text,
                                              const std::vector<std::size_t>& robots) {
    // Nobody to send to has nothing to wait for either.
    if (robots.empty())
        return {};
    std::vector<CRobotLink*> links;
    for (std::size_t robot : robots)
        links.push_back(m_links[robot].get());
    const std::vector<bool> sent = SendAndSettleAll(links, text.c_str());
    std::vector<std::size_t> failed;
    // sent goes by position in robots, not by troupe index: for robots 0, 2, 5 with only the
    // second send failing, the result is 2.
    for (std::size_t i = 0; i < robots.size(); ++i) {
        if (!sent[i])
            failed.push_back(robots[i]);
    }
    return failed;
}

std::vector<int> Troupe::AskTogether(const char* variable, const std::vector<std::size_t>& robots) {
    // The vector has its full size before the lanes start, so each writes its own element and
    // nothing is moved.
    std::vector<int> answers(robots.size(), NO_ANSWER);
    plat::RunSideBySide(robots.size(),
                        [&](std::size_t i) { answers[i] = m_links[robots[i]]->Query(variable); });
    return answers;
}

std::vector<int> Troupe::AskTogether(const char* variable, const std::vector<std::size_t>& robots,
                                     const std::function<bool()>& giveUp,
                                     std::vector<unsigned char>& gaveUp) {
    std::vector<int> answers(robots.size(), NO_ANSWER);
    // One byte for each robot: a vector of bool packs its bits, and lanes writing neighbouring
    // ones would race.
    gaveUp.assign(robots.size(), 0);
    plat::RunSideBySide(robots.size(), [&](std::size_t i) {
        bool cut = false;
        answers[i] = m_links[robots[i]]->Query(variable, giveUp, cut);
        gaveUp[i] = cut;
    });
    return answers;
}

void Troupe::EachTogether(const std::vector<std::size_t>& robots,
                          const std::function<void(std::size_t robot)>& work) {
    plat::RunSideBySide(robots.size(), [&](std::size_t i) { work(robots[i]); });
}

std::vector<std::size_t> Troupe::All() const {
    std::vector<std::size_t> robots;
    for (std::size_t i = 0; i < Size(); ++i)
        robots.push_back(i);
    return robots;
}

std::string Troupe::Labels(const std::vector<std::size_t>& robots) const {
    std::string text;
    for (std::size_t robot : robots)
        text += (text.empty() ? "" : ", ") + m_members[robot].Label();
    return text;
}

void Troupe::CloseAll() {
    for (auto& link : m_links)
        link->Close();
}
