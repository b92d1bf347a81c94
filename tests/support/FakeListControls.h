// In-memory stand-ins for the start-posture box and the action list, logging every call.
#pragma once

#include "platform/CompareItemTexts.h"

#include <cstdint>
#include <string>
#include <vector>

// One log shared by both controls (and the test's sender), so the order of calls shows.
using CallLog = std::vector<std::string>;

// A drop-down list in insertion order. Nothing it does raises a notice.
class FakePostureBox {
public:
    explicit FakePostureBox(CallLog& log) : m_log(log) {}

    int AddString(const char* text) {
        m_log.push_back(std::string("box.AddString ") + text);
        m_items.emplace_back(text);
        return static_cast<int>(m_items.size()) - 1;
    }
    int GetCurSel() const {
        m_log.push_back("box.GetCurSel");
        return m_current;
    }
    int SetCurSel(int index) {
        m_log.push_back("box.SetCurSel " + std::to_string(index));
        m_current = (index >= 0 && index < Count()) ? index : -1;
        return m_current;
    }

    // The user picks item index; the owner then forwards the notice.
    void UserSelects(int index) { m_current = index; }
    int Current() const { return m_current; }
    int Count() const { return static_cast<int>(m_items.size()); }
    const std::string& Text(int i) const { return m_items[i]; }

private:
    CallLog& m_log;
    std::vector<std::string> m_items;
    int m_current = -1;
};

// A list kept sorted by CompareItemTexts; an item goes after those whose text equals its own.
class FakeActionList {
public:
    explicit FakeActionList(CallLog& log) : m_log(log) {}

    void ResetContent() {
        m_log.push_back("list.ResetContent");
        m_changesWhilePainting += m_painting;
        m_items.clear();
        m_current = -1;
    }
    int AddString(const char* text) {
        m_log.push_back(std::string("list.AddString ") + text);
        m_changesWhilePainting += m_painting;
        std::size_t pos = m_items.size();
        while (pos > 0 && CompareItemTexts(m_items[pos - 1].text.c_str(), text) > 0)
            --pos;
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(pos), Item{text, 0});
        const int at = static_cast<int>(pos);
        if (m_current >= at)
            ++m_current;
        return at;
    }
    int SetItemData(int index, std::uintptr_t data) {
        m_log.push_back("list.SetItemData " + std::to_string(index) + " " + std::to_string(data));
        if (index < 0 || index >= Count())
            return -1;
        m_items[index].data = data;
        return 0;
    }
    int GetCurSel() const {
        m_log.push_back("list.GetCurSel");
        return m_current;
    }
    std::uintptr_t GetItemData(int index) const {
        m_log.push_back("list.GetItemData " + std::to_string(index));
        if (index < 0 || index >= Count())
            return static_cast<std::uintptr_t>(-1);
        return m_items[index].data;
    }

    // Painting held (false) or resumed; not logged, since it changes nothing the user reads.
    void SetRedraw(bool redraw) {
        m_repaints += redraw && !m_painting;
        m_painting = redraw;
    }
    bool Painting() const { return m_painting; }
    // Changes made while the list was painting, and how often painting came back.
    int ChangesWhilePainting() const { return m_changesWhilePainting; }
    int Repaints() const { return m_repaints; }

    // The user makes item index current; the owner then forwards the notice.
    void UserSelects(int index) { m_current = index; }
    void ForceData(int index, std::uintptr_t data) { m_items[index].data = data; }
    int Current() const { return m_current; }
    int Count() const { return static_cast<int>(m_items.size()); }
    const std::string& Text(int i) const { return m_items[i].text; }
    std::uintptr_t Data(int i) const { return m_items[i].data; }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Item& item : m_items)
            texts.push_back(item.text);
        return texts;
    }
    int Find(const std::string& text) const {
        for (int i = 0; i < Count(); ++i)
            if (m_items[i].text == text)
                return i;
        return -1;
    }

private:
    struct Item {
        std::string text;
        std::uintptr_t data;
    };
    CallLog& m_log;
    std::vector<Item> m_items;
    bool m_painting = true;
    int m_changesWhilePainting = 0;
    int m_repaints = 0;
    int m_current = -1;
};
