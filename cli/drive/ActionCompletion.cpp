// The play prompt's completion, over the catalogue's list order.
#include "cli/drive/ActionCompletion.h"

#include <cctype>
#include <set>

namespace {

// How many of the matching names the message line shows.
constexpr std::size_t COMPLETIONS_SHOWN = 4;

char Lower(char c) {
    // std::tolower is undefined for negative values other than EOF, which a signed char outside
    // ASCII would give, hence the cast first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool BeginsWith(const std::string& name, const std::string& prefix) {
    // Keeps name[i] below in range. An empty prefix passes and matches every name.
    if (prefix.size() > name.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(name[i]) != Lower(prefix[i]))
            return false;
    }
    return true;
}

std::vector<std::string> Matching(const std::vector<std::string>& names,
                                  const std::string& prefix) {
    std::vector<std::string> matches;
    for (const std::string& name : names) {
        if (BeginsWith(name, prefix))
            matches.push_back(name);
    }
    return matches;
}

} // namespace

std::vector<std::string> PlayableNames(const PostureSet& postures) {
    std::vector<std::string> names;
    std::set<std::string> listed;
    const auto add = [&](int posture) {
        for (int row : ActionsInListOrder(posture)) {
            const std::string name = GetAction(row).name;
            // The set tells whether a name is new, while the vector keeps the order of first
            // appearance.
            if (listed.insert(name).second)
                names.push_back(name);
        }
    };
    for (int posture = 0; posture < POSTURE_COUNT; ++posture) {
        // ANY is skipped here so that its names come last; the call after the loop adds them
        // whatever the set holds.
        if (posture != POSTURE_ANY && postures.test(posture))
            add(posture);
    }
    add(POSTURE_ANY);
    return names;
}

std::string CompleteAction(std::string& text, const PostureSet& postures) {
    const std::vector<std::string> matches = Matching(PlayableNames(postures), text);
    if (matches.empty()) {
        // A second search over all postures tells a mistyped name from one that exists but cannot
        // start from here.
        if (postures.all() || Matching(PlayableNames(PostureSet().set()), text).empty())
            return "no action begins so";
        return "no action from " + DescribePostures(postures) + " begins so";
    }
    // Shrinks to what the matches share: "Wave Left" and "wave right" would leave "Wave ", five
    // characters, spelled as in the first match.
    std::string common = matches.front();
    for (const std::string& name : matches) {
        std::size_t n = 0;
        while (n < common.size() && n < name.size() && Lower(common[n]) == Lower(name[n]))
            ++n;
        common.resize(n);
    }
    if (common.size() >= text.size())
        text = matches.size() == 1 ? matches.front() : common;
    if (matches.size() == 1)
        return "";
    std::string shown = std::to_string(matches.size()) + " names:";
    // The count covers all matches but the list stops at four: six matches give "6 names:" and the
    // first four.
    for (std::size_t i = 0; i < matches.size() && i < COMPLETIONS_SHOWN; ++i)
        shown += " " + matches[i];
    return shown;
}
