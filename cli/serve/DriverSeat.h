// Who drives the robot when several pages are open: the first page to send an order drives, the
// others watch and may ask; the driver lets them or not, and a question left unanswered or a
// driver gone quiet passes control on. The walking stop is everyone's, and told to all.
// Not thread-safe; its owner tells it the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

class DriverSeat {
public:
    // A question to the driver that gets no answer in this time is granted.
    static constexpr std::uint64_t ANSWER_MS = 10000;
    // A driver that has sent no order for this long drives no more: the seat is free, or the
    // page that asks for it gets it.
    static constexpr std::uint64_t IDLE_MS = 30000;
    // A page that asked and has not been heard from for this long when its question falls due
    // (its heartbeat comes twice a second while it is shown) has gone: its question is dropped,
    // so that the robot is never handed to a page nobody looks at.
    static constexpr std::uint64_t ASKER_SILENCE_MS = 2000;
    // The pages known at most; past that the one heard from least lately is forgotten (never
    // the driver nor the page that asks).
    static constexpr std::size_t PAGES_MAX = 64;
    // The longest name a user may give a page, in bytes of UTF-8.
    static constexpr std::size_t NAME_MAX_BYTES = 40;

    // Whether id is the kind of name a page gives itself: 32 lowercase hex digits.
    static bool ValidId(const std::string& id);
    // Whether a page's user may call it name: not empty, no control characters, not too long,
    // no space at either end.
    static bool ValidName(const std::string& name);
    // The word a kind of page is called by ("phone" is "Phone"), or null for no such kind.
    static const char* KindWord(const std::string& kind);

    // A page heard from: known from now on (a number of its own, called after its kind or,
    // before it says, "Page"), the driver's idle time untouched.
    void Heard(const std::string& id, std::uint64_t nowMs);
    // The page says what it is: its kind (KindWord) and the name its user gave, or "".
    // False when the kind or the name is not one a page may have.
    bool Introduce(const std::string& id, const std::string& kind, const std::string& name,
                   std::uint64_t nowMs);
    int Number(const std::string& id) const; // 0 for a page not known
    std::string Name(const std::string& id) const;

    // An order from id: true when it may reach the robot. A free seat goes to the first page
    // that orders; the driver's order starts its idle time afresh.
    bool Order(const std::string& id, std::uint64_t nowMs);
    // The walking stop from id ("" for a page that did not say who it is): it goes whoever
    // drives, and every page is told who stopped the robot.
    void Stopped(const std::string& id, std::uint64_t nowMs);

    enum class Asked {
        Granted, // the seat was free, or the page drives already
        Waiting, // the driver is asked
        Refused, // another page asks already
    };
    Asked Ask(const std::string& id, std::uint64_t nowMs);
    // The driver's answer to the page that asks; false when id does not drive or nobody asks.
    bool Answer(const std::string& id, bool letDrive, std::uint64_t nowMs);

    // Passes control on when a question has waited or the driver has gone quiet; drops the
    // question of a page that has gone meanwhile.
    void Tick(std::uint64_t nowMs);

    // Whether id's heartbeat keeps a walking robot going: the driver's, or any page's while the
    // seat is free.
    bool MayDrive(const std::string& id) const;
    // The name of the page that drives, or "" when the seat is free.
    std::string DriverName() const;

    // What the pages read: {"driver": PAGE, "asking": PAGE, "stop": {"page", "name", "count"}},
    // each PAGE {"page": NUMBER, "name": NAME} or null.
    std::string Json() const;

private:
    struct Page {
        int number = 0;
        std::string kind;     // the word of its kind, "Page" before it says
        std::string userName; // "" when its user gave none
        std::uint64_t heardMs = 0;
    };

    Page& Meet(const std::string& id, std::uint64_t nowMs);
    void Forget();
    void Pass(const std::optional<std::string>& to, std::uint64_t nowMs);

    std::map<std::string, Page> m_pages;
    int m_nextNumber = 1;
    std::optional<std::string> m_driver;
    std::uint64_t m_driverOrderMs = 0;
    std::optional<std::string> m_asker;
    std::uint64_t m_askedMs = 0;
    int m_stops = 0;
    int m_stopPage = 0; // 0: a page that did not say who it is
    std::string m_stopName;
};
