// The request table of roxu serve: a page's JSON body to one order of the panel's vocabulary.
#include "cli/serve/WebOrder.h"

#include "catalogue/CatalogueView.h"
#include "link/Commands.h"
#include "robots/Vocabulary.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstring>
#include <vector>

namespace {

constexpr const char* FIELD_COMMAND = "command";
constexpr const char* FIELD_LOOK = "look";
constexpr const char* FIELD_ACTION = "action";
constexpr const char* FIELD_HOLD = "hold";
constexpr const char* FIELD_RELEASE = "release";

// The bounds are 1 to HOLD_ID_MAX_LENGTH characters, so an ID of 32 letters passes and one of 33
// is refused.
bool ValidHoldId(const std::string& id) {
    if (id.empty() || id.size() > HOLD_ID_MAX_LENGTH)
        return false;
    // Taken as unsigned char because std::isalnum is undefined for negative values, which a plain
    // char may give for bytes above 127.
    for (unsigned char c : id) {
        if (!std::isalnum(c))
            return false;
    }
    return true;
}

} // namespace

// An unknown name returns before order is touched, so the caller's order then keeps its old
// contents.
bool OrderForName(const std::string& name, WebOrder& order) {
    const NamedCommand* command = FindNamedCommand(name);
    if (!command)
        return false;
    order.name = name;
    order.text = command->text;
    order.walks = command->Walks();
    // Cleared so that an order used again does not carry an earlier action's name.
    order.action.clear();
    switch (command->group) {
    case CommandGroup::Head:
        order.kind = OrderKind::Head;
        break;
    case CommandGroup::Walk:
    case CommandGroup::Stop:
        order.kind = OrderKind::Walk;
        break;
    case CommandGroup::Posture:
    case CommandGroup::Program:
        order.kind = OrderKind::Queued;
        break;
    }
    return true;
}

// The number of fields and their names together choose the form. The answer is built in a local
// result, so a refused body leaves request as it was.
int ReadPageRequest(const std::string& body, PageRequest& request) {
    // With exceptions off, broken JSON comes back as a discarded value, tested below.
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.empty())
        return ORDER_REFUSED;
    for (const auto& [key, value] : json.items()) {
        if (!value.is_string())
            return ORDER_REFUSED;
    }
    // Gives a pointer into json, or null when the field is absent; the loop above has made sure
    // that a found value is a string.
    auto field = [&json](const char* name) -> const std::string* {
        const auto found = json.find(name);
        return found == json.end() ? nullptr : found->get_ptr<const std::string*>();
    };
    const std::size_t fields = json.size();
    PageRequest result;
    if (const std::string* id = field(FIELD_RELEASE); id && fields == 1) {
        if (!ValidHoldId(*id))
            return ORDER_REFUSED;
        result.type = PageRequest::Type::Release;
        result.holdId = *id;
    } else if (const std::string* hold = field(FIELD_HOLD); hold && fields == 2) {
        const std::string* command = field(FIELD_COMMAND);
        // OrderForName fills result.order before walks is read, so the order of these tests
        // matters.
        if (!command || !ValidHoldId(*hold) || command->find(' ') != std::string::npos ||
            !OrderForName(*command, result.order) || !result.order.walks)
            return ORDER_REFUSED;
        result.type = PageRequest::Type::Hold;
        result.holdId = *hold;
    } else if (fields != 1) {
        // Two fields without a hold end here, such as release with command.
        return ORDER_REFUSED;
    } else if (const std::string* command = field(FIELD_COMMAND)) {
        if (command->find(' ') != std::string::npos || !OrderForName(*command, result.order))
            return ORDER_REFUSED;
    } else if (const std::string* look = field(FIELD_LOOK)) {
        // The direction is joined to LOOK_WORD with one space, so it may hold none itself.
        if (look->find(' ') != std::string::npos ||
            !OrderForName(std::string(LOOK_WORD) + " " + *look, result.order))
            return ORDER_REFUSED;
    } else if (const std::string* action = field(FIELD_ACTION)) {
        const std::string spelling = ActionSpelling(*action);
        if (spelling.empty())
            return ORDER_REFUSED;
        char text[PLAY_COMMAND_SIZE];
        FormatPlayCommand(text, spelling.c_str());
        // Name and action both take the spelling ActionSpelling returned, not the page's string.
        result.order = {OrderKind::Queued, spelling, text, false, spelling};
    } else {
        return ORDER_REFUSED;
    }
    request = std::move(result);
    return ORDER_UNDERSTOOD;
}
