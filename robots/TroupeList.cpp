// Troupe lists: comma-separated addresses and troupe files, read as strictly as one address.
#include "robots/TroupeList.h"

#include "link/AddressText.h"
#include "robots/TextFile.h"

#include <cctype>
#include <cstring>

namespace {

// Builds lists of TroupeMember from a comma-separated list of addresses or host names, or from a
// text with one robot a line. AddAddressList appends to the caller's list as it goes, so the
// members before a bad item stay in it; ParseTroupeText collects in a list of its own and appends
// only once the whole text has parsed. Neither calls CheckTroupe, so the size limit and the search
// for duplicates apply only when a caller runs it on the finished list.
constexpr char COMMENT_MARK = '#';
constexpr const char* ADDRESS_FORM = "not an address of the form A.B.C.D";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    // A carriage return is dropped at the end only, which lets files with CRLF line ends parse.
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A name is printed at the head of the robot's lines: no control characters in it.
bool PrintableName(std::string_view name) {
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and fail as control
        // characters; as unsigned they pass, so UTF-8 names are accepted.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

bool ParseTroupeLine(std::string_view line, std::vector<TroupeMember>& members,
                     std::string& error) {
    line = Trim(line.substr(0, line.find(COMMENT_MARK)));
    if (line.empty())
        return true;
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    const std::string address(line.substr(0, end));
    TroupeMember member;
    if (!ParseExactAddress(address, member.address)) {
        error = address + ": " + ADDRESS_FORM;
        return false;
    }
    const std::string_view name = Trim(line.substr(end));
    if (!PrintableName(name)) {
        error = "a control character in the robot's name";
        return false;
    }
    member.name = std::string(name);
    members.push_back(std::move(member));
    return true;
}

} // namespace

std::string TroupeMember::Label() const {
    return name.empty() ? AddressText(address) : name;
}

bool IsHostName(std::string_view text) {
    constexpr std::size_t NAME_MAX_LENGTH = 253;
    constexpr std::size_t LABEL_MAX_LENGTH = 63;
    if (text.empty() || text.size() > NAME_MAX_LENGTH)
        return false;
    bool letter = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view label = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // A leading, trailing or doubled dot leaves an empty label, which is refused here.
        if (label.empty() || label.size() > LABEL_MAX_LENGTH || label.front() == '-' ||
            label.back() == '-')
            return false;
        for (char c : label) {
            // isalpha and isdigit are defined only for unsigned char values and EOF, so a negative
            // char must be converted first.
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalpha(byte))
                letter = true;
            else if (!std::isdigit(byte) && c != '-')
                return false;
        }
        if (dot == std::string_view::npos)
            return letter;
        start = dot + 1;
    }
}

bool AddAddressList(const std::string& text, const std::string& source,
                    std::vector<TroupeMember>& members, std::string& error,
                    const HostLookup& lookUp, std::vector<std::string>* named) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(ADDRESS_LIST_SEPARATOR, start);
        // Items are not trimmed, so a blank after a comma belongs to the item. A trailing comma
        // leaves one last empty item, which is an error.
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        TroupeMember member;
        const bool exact = ParseExactAddress(item, member.address);
        // An exact address is never looked up. Without a lookUp function a host name falls through
        // to the address error below.
        if (!exact && lookUp && IsHostName(item)) {
            const std::optional<IpAddress4> found = lookUp(item);
            if (!found) {
                // When the item is the whole text, the message does not repeat it.
                error = source + ": " + (item == text ? "" : item + ": ") +
                        "no IPv4 address for that name";
                return false;
            }
            member.address = *found;
            if (named)
                named->push_back(item + " is " + AddressText(member.address));
        } else if (!exact) {
            if (item == text)
                error = source + ": " + ADDRESS_FORM;
            else if (item.empty())
                error = source + ": an empty address in the list";
            else
                error = source + ": " + item + ": " + ADDRESS_FORM;
            return false;
        }
        members.push_back(std::move(member));
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

bool ParseTroupeText(std::string_view text, const std::string& name,
                     std::vector<TroupeMember>& members, std::string& error) {
    std::vector<TroupeMember> found;
    std::size_t start = 0;
    // Blank and comment lines are counted too, so the number in an error is the line's place in
    // the text. A final newline starts no further line, and an empty text skips the loop and fails
    // below as having no robot.
    for (int number = 1; start < text.size(); ++number) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string why;
        if (text.substr(start, end - start).find('\0') != std::string_view::npos)
            why = "a NUL byte: not a text file";
        else
            ParseTroupeLine(text.substr(start, end - start), found, why);
        // Failure is read from why, which both the NUL test and ParseTroupeLine fill, rather than
        // from a return value.
        if (!why.empty()) {
            error = name + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        start = end + 1;
    }
    if (found.empty()) {
        error = name + ": no robot's address in it";
        return false;
    }
    members.insert(members.end(), found.begin(), found.end());
    return true;
}

bool ReadTroupeFile(const std::string& path, std::vector<TroupeMember>& members,
                    std::string& error) {
    std::string text;
    if (!ReadTextFile(path, TROUPE_FILE_MAX_BYTES, text, error))
        return false;
    // ReadTextFile reads up to one byte past the limit, so a longer text here shows that the file
    // is too big without reading the rest.
    if (text.size() > TROUPE_FILE_MAX_BYTES) {
        error = path + ": more than " + std::to_string(TROUPE_FILE_MAX_BYTES) +
                " bytes: not a troupe file";
        return false;
    }
    return ParseTroupeText(text, path, members, error);
}

bool CheckTroupe(const std::vector<TroupeMember>& members, std::string& error) {
    // Checking the size first also bounds the loops below, which compare every pair.
    if (members.size() > TROUPE_MAX_ROBOTS) {
        error = std::to_string(members.size()) + " robots: a troupe has at most " +
                std::to_string(TROUPE_MAX_ROBOTS);
        return false;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        // k stays below i, so each pair is compared once and b is the later entry.
        for (std::size_t k = 0; k < i; ++k) {
            const TroupeMember& a = members[k];
            const TroupeMember& b = members[i];
            if (std::memcmp(a.address.bytes, b.address.bytes, sizeof a.address.bytes) == 0) {
                error = AddressText(b.address) + ": the same robot given twice";
                return false;
            }
            // Robots without a name are left out, or any two of them would count as having the
            // same name.
            if (!a.name.empty() && a.name == b.name) {
                error = b.name + ": two robots of the same name (" + AddressText(a.address) +
                        " and " + AddressText(b.address) + ")";
                return false;
            }
        }
    }
    return true;
}
