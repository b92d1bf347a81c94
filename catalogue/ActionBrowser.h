// The action browser: lists the actions of one start posture, plays the chosen one and
// follows the posture it leaves the robot in.
#pragma once

#include "catalogue/Catalogue.h"
#include "link/Commands.h"

#include <functional>
#include <utility>

// Marks an item whose action moves the robot into another posture.
constexpr const char* POS_CHANGE_PREFIX = " POS CHANGE: ";
constexpr int ITEM_TEXT_SIZE = 128;

// The browser hands each play command to this; the panel binds it to SendCommand.
using CommandSender = std::function<void(const char* text)>;

// The action list's text for row: the name, behind the prefix when the row ends in a posture
// other than selected. Always NUL-terminated within ITEM_TEXT_SIZE.
void BuildItemText(char (&text)[ITEM_TEXT_SIZE], const ActionEntry& row, int selected);

// PostureBox is a drop-down list kept in insertion order:
//   AddString(const char*), GetCurSel() -> int (-1 for none), SetCurSel(int) without a notice.
// ActionList is a list that keeps its items sorted by text:
//   ResetContent(), AddString(const char*) -> position (negative on failure),
//   SetItemData(position, row index), GetCurSel() -> int (-1 for none), GetItemData(position),
//   SetRedraw(bool) to hold its painting during a refill and repaint it whole afterwards.
// Program-made changes must not raise change notices; the owner forwards user changes of the
// box to RefillActionList and of the list to PlaySelectedAction.
template <class PostureBox, class ActionList> class ActionBrowser {
public:
    ActionBrowser(PostureBox& postureBox, ActionList& actionList, CommandSender send)
        : m_postureBox(postureBox), m_actionList(actionList), m_send(std::move(send)) {}

    // Puts the posture names into the box in table order and selects none of them.
    void FillPostureList() {
        for (int i = 0; i < POSTURE_COUNT; ++i)
            m_postureBox.AddString(GetPostureName(i));
    }

    // Rebuilds the list from the rows that start in the selected posture; none stays current.
    void RefillActionList() {
        const int selected = m_postureBox.GetCurSel();
        // Some hundred items go in one by one. Painted as they came, a list on the screen redraws
        // its rows and its scroll bar for each; under wine the rows it then painted could stay
        // off the display, blank. One repaint at the end instead.
        m_actionList.SetRedraw(false);
        m_actionList.ResetContent();
        char text[ITEM_TEXT_SIZE];
        for (int i = 0; i < ACTION_COUNT; ++i) {
            const ActionEntry& row = GetAction(i);
            if (row.fromPosture != selected)
                continue;
            BuildItemText(text, row, selected);
            const int position = m_actionList.AddString(text);
            if (position >= 0)
                m_actionList.SetItemData(position, i);
        }
        m_actionList.SetRedraw(true);
    }

    // Selects posture (the Stand, Sit and Lie buttons), then refills even if it was selected.
    void SelectPosture(int posture) {
        m_postureBox.SetCurSel(posture);
        RefillActionList();
    }

    // Plays the current item's action; when it ends elsewhere, moves the box there and
    // refills, whether or not the command got through.
    void PlaySelectedAction() {
        const int position = m_actionList.GetCurSel();
        if (position < 0)
            return;
        const auto data = m_actionList.GetItemData(position);
        const long long rowIndex = static_cast<long long>(data);
        if (rowIndex < 0 || rowIndex >= ACTION_COUNT)
            return;
        const ActionEntry& row = GetAction(static_cast<int>(rowIndex));

        char command[PLAY_COMMAND_SIZE];
        FormatPlayCommand(command, row.name);
        if (m_send)
            m_send(command);

        if (m_postureBox.GetCurSel() == row.toPosture)
            return;
        m_postureBox.SetCurSel(row.toPosture);
        RefillActionList();
    }

private:
    PostureBox& m_postureBox;
    ActionList& m_actionList;
    CommandSender m_send;
};
