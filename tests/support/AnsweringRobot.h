// A scripted robot that answers the PRINT queries of the variables it knows and nothing else.
#pragma once

#include "tests/support/ScriptedSocketApi.h"

#include <map>
#include <string>
#include <vector>

namespace testing_support {

class AnsweringRobot {
public:
    explicit AnsweringRobot(std::map<std::string, std::string> values = {})
        : m_values(std::move(values)) {
        api.onSend = [this](const std::string& sent) {
            const std::string text = sent.substr(0, sent.find('\0'));
            if (text.rfind("PRINT:%d:", 0) != 0)
                return;
            const auto v = m_values.find(text.substr(9));
            if (v != m_values.end())
                api.PeerSends(sent + v->second + '\0');
        };
    }
    // Every text sent, without its NUL.
    std::vector<std::string> Sent() const {
        std::vector<std::string> texts;
        for (const std::string& s : api.SentTexts())
            texts.push_back(s.substr(0, s.find('\0')));
        return texts;
    }
    ScriptedSocketApi api;

private:
    std::map<std::string, std::string> m_values;
};

} // namespace testing_support
