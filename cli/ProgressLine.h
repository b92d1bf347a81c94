// One line of progress on a terminal's error output, redrawn in place as it changes and
// cleared at the end, so that the messages that follow start on a clean line.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

class ProgressLine {
public:
    // shown false: nothing is ever written (not a terminal, or JSON wanted).
    ProgressLine(std::ostream& err, bool shown) : m_err(err), m_shown(shown) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(const std::string& text) {
        if (!m_shown || text == m_text)
            return;
        // Spaces over what is left of a longer line before; no terminal codes, which a
        // Windows console would print as they are.
        m_err << '\r' << text
              << std::string(m_text.size() > text.size() ? m_text.size() - text.size() : 0, ' ')
              << std::flush;
        m_text = text;
    }
    void Clear() {
        if (m_shown && !m_text.empty())
            m_err << '\r' << std::string(m_text.size(), ' ') << '\r' << std::flush;
        m_text.clear();
    }

private:
    std::ostream& m_err;
    bool m_shown;
    std::string m_text;
};
