// What a page may ask of the robot, by name: the request table of roxu serve. Names go through
// the panel's vocabulary and the catalogue; nothing a page sends reaches the robot as text.
#pragma once

#include <string>

// How an order waits for the robot.
enum class OrderKind {
    Walk,   // walk, turn or the walking stop: a newer one replaces one still waiting
    Head,   // a head position: a newer one replaces one still waiting
    Queued, // postures, the stored program, actions: they wait their turn, a few at most
};

struct WebOrder {
    OrderKind kind = OrderKind::Queued;
    std::string name;   // what the page asked for, e.g. "fwd", "look up-left", an action's name
    std::string text;   // the command for the robot
    bool walks = false; // the robot walks or turns until it is told to stop
    std::string action; // a catalogue action's name; empty for the vocabulary's commands
};

// The HTTP status of a page's request that was refused, or 0 when it was understood.
constexpr int ORDER_UNDERSTOOD = 0;
constexpr int ORDER_REFUSED = 400;

// The longest name of a hold a page may give (letters and digits only).
constexpr std::size_t HOLD_ID_MAX_LENGTH = 32;

// The bodies the page sends, JSON objects of strings only:
//   {"command": NAME}      fwd, bwd, fl, fr, bl, br, left, right, stop, stand, sit, lie, run, end
//   {"look": DIRECTION}    up-left, up, up-right, left, centre, right, down-left, down, down-right
//   {"action": NAME}       an action of the catalogue, its name exactly
//   {"hold": ID, "command": NAME}   a walk or turn held down; ID names the hold
//   {"release": ID}        the hold ended
struct PageRequest {
    enum class Type { Order, Hold, Release } type = Type::Order;
    WebOrder order;     // Order and Hold
    std::string holdId; // Hold and Release
};

// Reads a page's body into request; ORDER_UNDERSTOOD, or ORDER_REFUSED for anything else
// (broken JSON, other fields or types, unknown names, a hold that is not a walk or turn).
int ReadPageRequest(const std::string& body, PageRequest& request);

// The order behind a name of the vocabulary ("fwd", "look up"), or false.
bool OrderForName(const std::string& name, WebOrder& order);
