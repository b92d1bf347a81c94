// Lookups of the catalogue for roxu; the tables themselves are the panel's.
#include "catalogue/CatalogueView.h"

#include "catalogue/ActionBrowser.h"
#include "catalogue/Catalogue.h"
#include "link/Join.h"
#include "platform/CompareItemTexts.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>
#include <utility>

namespace {

// Means no filter on posture in Rank, Closest and SuggestionsText. POSTURE_ANY is something else:
// it is index 0 of the table and keeps just the rows that start in ANY. FindPosture also gives -1
// for an unknown name, so check its result before passing it on, or the whole catalogue is
// searched.
constexpr int ANY_POSTURE = -1;
constexpr const char* NAME_INDENT = "\n  ";

// Whether the robot plays row from posture: its own start posture, or any for an action of ANY.
bool PlaysFrom(const ActionEntry& row, int posture) {
    return row.fromPosture == posture || row.fromPosture == POSTURE_ANY;
}

char Lower(char c) {
    // std::tolower takes an unsigned char value or EOF; a char above 127 may be negative, and
    // without the inner cast the call would be undefined.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool SameIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    // Both texts must end together: "sit" against "SITB" leaves the loop at i = 3 with B still to
    // come, so they differ.
    return i == a.size() && !b[i];
}

std::string Lowered(std::string text) {
    for (char& c : text)
        c = Lower(c);
    return text;
}

} // namespace

// Works through the edit-distance table one row at a time, so memory grows with b alone. After
// round i, row[j] is the number of edits from the first i characters of a to the first j of b. An
// empty a gives b.size(), and "sit" against "SITB" gives 1.
std::size_t NameDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous round's value for j - 1, which row[j - 1] no longer holds once this
        // round has overwritten it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The comparison counts as 0 or 1, so equal letters cost nothing.
            const std::size_t replace = diagonal + (Lower(a[i - 1]) != Lower(b[j - 1]));
            row[j] = std::min({above + 1, row[j - 1] + 1, replace});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool HoldsPart(const std::string& text, const std::string& part) {
    // find places an empty text at position 0 of any string; without the first test an empty name
    // would count as a part of every action.
    return !part.empty() && Lowered(text).find(Lowered(part)) != std::string::npos;
}

namespace {

struct Ranked {
    bool holds; // holds the name as a part: comes first
    std::size_t distance;
    std::string name;
    bool operator<(const Ranked& other) const {
        // holds is compared with its sides swapped, because false sorts before true and the names
        // that hold the part must come first. So {true, 5} precedes {false, 1}. Equal distances
        // fall back to the name, which keeps the order independent of the table's.
        return std::tie(other.holds, distance, name) < std::tie(holds, other.distance, other.name);
    }
};

// Every distinct action name (of those that play from posture), nearest to name first.
std::vector<Ranked> Rank(const std::string& name, int posture) {
    std::set<std::string> seen;
    std::vector<Ranked> ranked;
    for (int i = 0; i < ACTION_COUNT; ++i) {
        const ActionEntry& row = GetAction(i);
        if (posture != ANY_POSTURE && !PlaysFrom(row, posture))
            continue;
        // insert reports true just for the first row of a name, so further rows with that name add
        // no second suggestion.
        if (seen.insert(row.name).second)
            ranked.push_back({HoldsPart(row.name, name), NameDistance(name, row.name), row.name});
    }
    std::sort(ranked.begin(), ranked.end());
    return ranked;
}

std::vector<std::string> Closest(const std::string& name, int posture, std::size_t count) {
    const std::vector<Ranked> ranked = Rank(name, posture);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < ranked.size() && i < count; ++i)
        names.push_back(ranked[i].name);
    return names;
}

// "the closest names[ from POSTURE]:" and the closest names, or "names with NAME[ from
// POSTURE]:" and those that hold it, and how many more.
std::string SuggestionsText(const std::string& name, int posture) {
    const std::string from =
        posture == ANY_POSTURE ? "" : std::string(" from ") + GetPostureName(posture);
    const std::vector<Ranked> ranked = Rank(name, posture);
    // Rank sorts the holding names to the front, so this count is also the index where they end,
    // and the loop below can simply take the first ones.
    const auto holding = static_cast<std::size_t>(
        std::count_if(ranked.begin(), ranked.end(), [](const Ranked& r) { return r.holds; }));
    // With 30 holding names, 24 are shown and the last line says "and 6 more". With none, up to 5
    // of the nearest are shown and no such line follows, since holding is then 0.
    const std::size_t shown =
        holding > 0 ? std::min(holding, PART_SUGGESTIONS) : std::min(ranked.size(), SUGGESTIONS);
    std::string text =
        holding > 0 ? "names with " + name + from + ":" : "the closest names" + from + ":";
    for (std::size_t i = 0; i < shown; ++i)
        text += NAME_INDENT + ranked[i].name;
    if (holding > shown)
        text += std::string(NAME_INDENT) + "and " + std::to_string(holding - shown) + " more";
    return text;
}

} // namespace

int FindPosture(const std::string& name) {
    for (int i = 0; i < POSTURE_COUNT; ++i) {
        if (SameIgnoringCase(name, GetPostureName(i)))
            return i;
    }
    return -1;
}

int CountActionsFrom(int posture) {
    int count = 0;
    // Counts rows, not names, so a repeated row counts again. Rows of ANY count for posture 0
    // alone, unlike in Rank, where they pass for each posture.
    for (int i = 0; i < ACTION_COUNT; ++i)
        count += GetAction(i).fromPosture == posture;
    return count;
}

std::vector<int> ActionsInListOrder(int posture) {
    struct Item {
        int row;
        char text[ITEM_TEXT_SIZE];
    };
    std::vector<Item> items;
    for (int i = 0; i < ACTION_COUNT; ++i) {
        const ActionEntry& row = GetAction(i);
        if (row.fromPosture != posture)
            continue;
        // This reference is valid until the next emplace_back, which may move the items; use it
        // within this round only.
        Item& item = items.emplace_back();
        item.row = i;
        BuildItemText(item.text, row, posture);
    }
    // The sort must be stable: rows with equal texts keep their table order, as the header
    // promises.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return CompareItemTexts(a.text, b.text) < 0;
    });
    std::vector<int> rows;
    for (const Item& item : items)
        rows.push_back(item.row);
    return rows;
}

std::vector<int> RowsNamed(const std::string& name) {
    std::vector<int> rows;
    for (int i = 0; i < ACTION_COUNT; ++i) {
        if (SameIgnoringCase(name, GetAction(i).name))
            rows.push_back(i);
    }
    return rows;
}

std::string ActionSpelling(const std::string& name) {
    const std::vector<int> rows = RowsNamed(name);
    // Rows come in table order, so the spelling is that of the first match; the empty test keeps
    // front() off an empty vector.
    return rows.empty() ? "" : GetAction(rows.front()).name;
}

std::vector<int> DistinctActionsInListOrder(int posture) {
    std::set<std::string> seen;
    std::vector<int> rows;
    for (int row : ActionsInListOrder(posture)) {
        // The row that stays is the first in list order. Its toPosture need not be the action's
        // only end.
        if (seen.insert(GetAction(row).name).second)
            rows.push_back(row);
    }
    return rows;
}

PostureSet OnlyPosture(int posture) {
    PostureSet set;
    // A posture of -1 becomes a huge position here, and set throws std::out_of_range.
    set.set(static_cast<std::size_t>(posture));
    return set;
}

std::string DescribePostures(const PostureSet& postures) {
    if (postures.all())
        return "unknown";
    std::vector<std::string> names;
    for (int p = 0; p < POSTURE_COUNT; ++p) {
        if (postures.test(static_cast<std::size_t>(p)))
            names.emplace_back(GetPostureName(p));
    }
    return Join(names, " or ");
}

// Collects the ends of all rows with this name that can play from before. With before {STAND, SIT}
// and a single row from STAND to SIT, the result is {SIT}: the robot that was sitting adds
// nothing, as it could not have played the action.
PostureSet PosturesAfterAction(const std::string& name, const PostureSet& before) {
    PostureSet after;
    for (int row : RowsNamed(name)) {
        const ActionEntry& action = GetAction(row);
        // The toPosture of such a row is not used; the robot keeps whatever posture it had.
        if (action.fromPosture == POSTURE_ANY)
            after |= before;
        else if (before.test(static_cast<std::size_t>(action.fromPosture)))
            after.set(static_cast<std::size_t>(action.toPosture));
    }
    return after;
}

std::string NotFromText(const std::string& name, const PostureSet& before) {
    const std::vector<int> rows = RowsNamed(name);
    const char* from =
        rows.empty() ? "nowhere" : GetPostureName(GetAction(rows.front()).fromPosture);
    return name + " starts from " + from + ", not from " + DescribePostures(before);
}

std::vector<std::string> ClosestNames(const std::string& name, std::size_t count) {
    return Closest(name, ANY_POSTURE, count);
}

std::vector<std::string> ClosestNames(const std::string& name, int posture, std::size_t count) {
    return Closest(name, posture, count);
}

std::string ClosestNamesText(const std::string& name) {
    return SuggestionsText(name, ANY_POSTURE);
}

std::string ClosestNamesText(const std::string& name, int posture) {
    return SuggestionsText(name, posture);
}

std::string NoSuchActionText(const std::string& name) {
    return name + ": no such action; " + ClosestNamesText(name);
}

std::string UnknownPostureText(const std::string& name) {
    std::vector<Ranked> ranked;
    // The part test runs both ways: SIT brings up SITB, which holds it, and SITTING brings up SIT,
    // which it holds.
    for (int p = 0; p < POSTURE_COUNT; ++p)
        ranked.push_back({HoldsPart(GetPostureName(p), name) || HoldsPart(name, GetPostureName(p)),
                          NameDistance(name, GetPostureName(p)), GetPostureName(p)});
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> closest;
    for (std::size_t i = 0; i < SUGGESTIONS && i < ranked.size(); ++i)
        closest.push_back(ranked[i].name);
    return name + ": no such posture; the closest: " + Join(closest, ", ") +
           " (roxu postures lists them)";
}
