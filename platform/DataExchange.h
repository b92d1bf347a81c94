// Moving a dialog's fields to and from its controls, with the checks of byte fields.
#pragma once

#include "platform/ByteField.h"

class CDialog;
class CWnd;

// The toolkit's text for a byte field that does not hold a whole number from 0 to 255.
constexpr const char* BYTE_FIELD_PROMPT = "Please enter an integer between 0 and 255.";
// The form in which a byte is written into its control.
constexpr const char* BYTE_FIELD_FORMAT = "%u";

class CDataExchange {
public:
    CDataExchange(CDialog* pDlgWnd, bool bSaveAndValidate);

    // Tells the user, puts the focus into the field and stops the exchange.
    void Fail(int idControl, const char* prompt);
    bool Failed() const { return m_bFailed; }

    bool m_bSaveAndValidate; // true: from the controls into the fields
    CDialog* m_pDlgWnd;
    int m_idLastControl = 0; // the control a following DDV_ check is about

private:
    bool m_bFailed = false;
};

// The byte goes into the control in decimal, or comes out of it by ParseByteField; a
// refused field stops the exchange. After a failure, later calls do nothing.
void DDX_Text(CDataExchange* pDX, int idControl, unsigned char& value);
// Checks the byte last exchanged against a narrower range (on the way out only).
void DDV_MinMaxByte(CDataExchange* pDX, unsigned char value, unsigned char minVal,
                    unsigned char maxVal);

// Binds control (a CComboBox, a CListBox) to the dialog's control with that id, once.
void DDX_Control(CDataExchange* pDX, int idControl, CWnd& control);
