// The robots of a troupe as roxu takes them: address lists on the command line and in the
// environment, and troupe files of one address a line with an optional name.
#pragma once

#include "link/IpAddress4.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One robot of the troupe; name is empty when none was given.
struct TroupeMember {
    IpAddress4 address{};
    std::string name;

    // The name, else the address: how the robot is called in the output.
    std::string Label() const;
};

// Each robot has a thread of its own while the links open and the robots are asked; this
// many are plenty for a room full, and few enough for any machine.
constexpr std::size_t TROUPE_MAX_ROBOTS = 256;
// A troupe file is a short list: anything bigger is a mistake.
constexpr std::size_t TROUPE_FILE_MAX_BYTES = 64 * 1024;
constexpr char ADDRESS_LIST_SEPARATOR = ',';

// A host name's address, or nothing when the name has none.
using HostLookup = std::function<std::optional<IpAddress4>(const std::string& name)>;

// Whether text is written as a host name ("robot.lan", "localhost"): labels of letters,
// digits and hyphens between dots, with a letter somewhere, never a bare number.
bool IsHostName(std::string_view text);

// Adds the comma-separated addresses of text, each of the form A.B.C.D. source says where
// the text came from ("-a 10.0.1.5,x"), for the message. False, with error, at the first
// that is not an address. With lookUp, an item written as a host name stands for the address
// lookUp gives it, and each such name adds "NAME is A.B.C.D" to named.
bool AddAddressList(const std::string& text, const std::string& source,
                    std::vector<TroupeMember>& members, std::string& error,
                    const HostLookup& lookUp = {}, std::vector<std::string>* named = nullptr);

// Adds the robots of a troupe file's text, called name in messages: one address a line,
// optionally followed by the robot's name; '#' begins a comment; blank lines are skipped.
// False, with error "NAME:LINE: why", at the first line that is wrong.
bool ParseTroupeText(std::string_view text, const std::string& name,
                     std::vector<TroupeMember>& members, std::string& error);
// Reads the file at path (at most TROUPE_FILE_MAX_BYTES) and parses it.
bool ReadTroupeFile(const std::string& path, std::vector<TroupeMember>& members,
                    std::string& error);

// A robot listed twice, by address or by name, would be sent every command twice or could
// not be told apart in the output; too many robots are refused as well. False with error.
bool CheckTroupe(const std::vector<TroupeMember>& members, std::string& error);
