// The driver's seat of roxu serve: who drives, who asks, and when control passes.
#include "cli/serve/DriverSeat.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Decides which one page may drive, and remembers pages by id with a number, a kind and a name to
// show. The seat passes when it is free and someone orders or asks, when the driver answers a
// question, or when a deadline runs out in Tick. Order, Stopped, Ask and Answer call Tick first,
// so they act on the state as it stands at nowMs. An asker exists only while there is a driver,
// since Pass clears the question with each change of seat.
constexpr std::size_t ID_DIGITS = 32;
constexpr const char* UNSAID_KIND = "Page";

const std::pair<const char*, const char*> KINDS[] = {
    {"phone", "Phone"},
    {"tablet", "Tablet"},
    {"laptop", "Laptop"},
};

} // namespace

bool DriverSeat::ValidId(const std::string& id) {
    return id.size() == ID_DIGITS && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool DriverSeat::ValidName(const std::string& name) {
    if (name.empty() || name.size() > NAME_MAX_BYTES || name.front() == ' ' || name.back() == ' ')
        return false;
    // The text arrives as JSON, which is whole UTF-8 already; only control characters are left
    // to keep out of another page's line.
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, the bytes of non-ASCII letters are negative and would count as
        // below 0x20, so names with accents would be refused without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

const char* DriverSeat::KindWord(const std::string& kind) {
    for (const auto& [name, word] : KINDS) {
        if (kind == name)
            return word;
    }
    return nullptr;
}

// Finds the page or enters it, and marks it as heard now. A page that was forgotten and returns
// gets a new number and the default kind until it introduces itself.
DriverSeat::Page& DriverSeat::Meet(const std::string& id, std::uint64_t nowMs) {
    auto found = m_pages.find(id);
    if (found == m_pages.end()) {
        if (m_pages.size() >= PAGES_MAX)
            Forget();
        found = m_pages.emplace(id, Page{m_nextNumber++, UNSAID_KIND, "", nowMs}).first;
    }
    found->second.heardMs = nowMs;
    return found->second;
}

// Drops the page silent for longest, but spares the driver and the asker, whose entries Tick and
// Name still look up.
void DriverSeat::Forget() {
    auto oldest = m_pages.end();
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (it->first == m_driver || it->first == m_asker)
            continue;
        if (oldest == m_pages.end() || it->second.heardMs < oldest->second.heardMs)
            oldest = it;
    }
    if (oldest != m_pages.end())
        m_pages.erase(oldest);
}

void DriverSeat::Heard(const std::string& id, std::uint64_t nowMs) {
    Meet(id, nowMs);
}

bool DriverSeat::Introduce(const std::string& id, const std::string& kind, const std::string& name,
                           std::uint64_t nowMs) {
    const char* word = KindWord(kind);
    // Checked before Meet, so a refused introduction neither enters the page nor renews its time.
    // An empty name is allowed and makes Name fall back to the kind and number, such as "Phone 3".
    if (!word || (!name.empty() && !ValidName(name)))
        return false;
    Page& page = Meet(id, nowMs);
    page.kind = word;
    page.userName = name;
    return true;
}

int DriverSeat::Number(const std::string& id) const {
    const auto found = m_pages.find(id);
    return found == m_pages.end() ? 0 : found->second.number;
}

std::string DriverSeat::Name(const std::string& id) const {
    const auto found = m_pages.find(id);
    if (found == m_pages.end())
        return "";
    const Page& page = found->second;
    return page.userName.empty() ? page.kind + " " + std::to_string(page.number) : page.userName;
}

void DriverSeat::Pass(const std::optional<std::string>& to, std::uint64_t nowMs) {
    // Callers hand in m_asker itself by reference, so it must be copied here before the reset
    // below empties it.
    m_driver = to;
    m_driverOrderMs = nowMs;
    m_asker.reset();
}

bool DriverSeat::Order(const std::string& id, std::uint64_t nowMs) {
    // Comes before Meet: otherwise an asker long silent would look freshly heard and could be
    // granted a seat for a deadline that passed during its silence.
    Tick(nowMs);
    Meet(id, nowMs);
    if (!m_driver) {
        // Whoever asked gets no say over an order that takes the free seat first.
        Pass(id, nowMs);
        return true;
    }
    if (*m_driver != id)
        return false;
    m_driverOrderMs = nowMs;
    return true;
}

// Any page may stop the robot without holding the seat, and doing so does not take it. An empty id
// is recorded as page 0 with no name.
void DriverSeat::Stopped(const std::string& id, std::uint64_t nowMs) {
    Tick(nowMs);
    ++m_stops;
    m_stopPage = 0;
    m_stopName.clear();
    if (id.empty())
        return;
    Meet(id, nowMs);
    m_stopPage = Number(id);
    // Copied now, so the report keeps the name even if the page is renamed or forgotten later.
    m_stopName = Name(id);
    if (m_driver == id)
        m_driverOrderMs = nowMs;
}

DriverSeat::Asked DriverSeat::Ask(const std::string& id, std::uint64_t nowMs) {
    Tick(nowMs);
    Meet(id, nowMs);
    if (!m_driver) {
        Pass(id, nowMs);
        return Asked::Granted;
    }
    if (*m_driver == id)
        return Asked::Granted;
    // One question at a time: a second page is refused until the first is settled.
    if (m_asker && *m_asker != id)
        return Asked::Refused;
    // Asking again does not start the driver's time to answer afresh.
    if (!m_asker) {
        m_asker = id;
        m_askedMs = nowMs;
    }
    return Asked::Waiting;
}

bool DriverSeat::Answer(const std::string& id, bool letDrive, std::uint64_t nowMs) {
    Tick(nowMs);
    if (!m_driver || *m_driver != id || !m_asker)
        return false;
    Meet(id, nowMs);
    if (letDrive)
        Pass(m_asker, nowMs);
    else
        m_asker.reset();
    return true;
}

void DriverSeat::Tick(std::uint64_t nowMs) {
    // A page forgotten meanwhile can neither drive nor be asked.
    if (m_asker && !m_pages.count(*m_asker))
        m_asker.reset();
    // Each change at the time it fell due, however late the tick: a question granted starts the
    // new driver's idle time then.
    for (;;) {
        std::optional<std::uint64_t> due;
        if (m_asker)
            due = m_askedMs + ANSWER_MS;
        // The earlier deadline wins, so a driver gone idle gives way to the asker without the full
        // time to answer.
        if (m_driver)
            due = std::min(due.value_or(UINT64_MAX), m_driverOrderMs + IDLE_MS);
        if (!due || nowMs < *due)
            return;
        // An asker that had gone quiet before the deadline is dropped, and the loop looks again
        // with the driver's idle time alone.
        if (m_asker && m_pages.at(*m_asker).heardMs + ASKER_SILENCE_MS < *due) {
            m_asker.reset();
            continue;
        }
        // With no asker this empties the seat, and the next round finds nothing due and returns.
        Pass(m_asker, *due);
    }
}

bool DriverSeat::MayDrive(const std::string& id) const {
    return !m_driver || *m_driver == id;
}

std::string DriverSeat::DriverName() const {
    return m_driver ? Name(*m_driver) : "";
}

std::string DriverSeat::Json() const {
    const auto page = [this](const std::optional<std::string>& id) -> nlohmann::json {
        if (!id)
            return nullptr;
        return {{"page", Number(*id)}, {"name", Name(*id)}};
    };
    // Stays null until the first stop; after that the growing count lets a page tell a new stop
    // from the last one, even by the same page.
    nlohmann::json stop = nullptr;
    if (m_stops > 0)
        stop = {{"page", m_stopPage}, {"name", m_stopName}, {"count", m_stops}};
    return nlohmann::json{{"driver", page(m_driver)}, {"asking", page(m_asker)}, {"stop", stop}}
        .dump();
}
