// A text the link sends must be neither empty nor longer than the link's buffer holds.
#include "link/TextLength.h"

std::string TextLengthProblem(const std::string& text, const std::string& what,
                              std::size_t longest) {
    if (text.empty())
        return what + " is empty";
    if (text.size() > longest)
        return what + " has " + std::to_string(text.size()) +
               " characters; the robot link takes at most " + std::to_string(longest);
    return "";
}
