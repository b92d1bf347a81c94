// Tables that route control notices (clicks, selection changes) to member handlers by control id.
#pragma once

#include "platform/Wnd.h"

template <class T> struct MessageMapEntry {
    unsigned code; // notification code; BN_CLICKED and the like
    int id;        // control id
    void (T::*handler)();
};

// Calls the handler of the first entry for (id, code); false when the table has none.
// The table ends with an entry whose handler is null.
template <class T>
bool DispatchCommand(T& target, const MessageMapEntry<T>* map, int id, unsigned code) {
    for (const MessageMapEntry<T>* e = map; e->handler; ++e) {
        if (e->id == id && e->code == code) {
            (target.*e->handler)();
            return true;
        }
    }
    return false;
}

// In the class: DECLARE_MESSAGE_MAP(). In its source file:
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_BN_CLICKED(IDC_GO, &CMyDlg::OnGo)
//   END_MESSAGE_MAP()
// Notices the table does not name go on to the base class.
#define DECLARE_MESSAGE_MAP()                                                                      \
public:                                                                                            \
    bool OnCommand(int id, unsigned code) override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    bool theClass::OnCommand(int id, unsigned code) {                                              \
        using MapBase = baseClass;                                                                 \
        static const MessageMapEntry<theClass> map[] = {
#define ON_NOTIFICATION(code, ctlId, fn) {code, ctlId, fn},
#define ON_BN_CLICKED(ctlId, fn) ON_NOTIFICATION(BN_CLICKED, ctlId, fn)
#define ON_CBN_SELCHANGE(ctlId, fn) ON_NOTIFICATION(CBN_SELCHANGE, ctlId, fn)
#define ON_LBN_SELCHANGE(ctlId, fn) ON_NOTIFICATION(LBN_SELCHANGE, ctlId, fn)
// Window messages go to the virtual handlers of CWnd (OnTimer, OnPaint, OnQueryDragIcon);
// these entries only say so where the table is read.
#define ON_WM_TIMER()
#define ON_WM_PAINT()
#define ON_WM_QUERYDRAGICON()
#define END_MESSAGE_MAP()                                                                          \
    { 0u, 0, nullptr }                                                                             \
    }                                                                                              \
    ;                                                                                              \
    return DispatchCommand(*this, map, id, code) || MapBase::OnCommand(id, code);                  \
    }
