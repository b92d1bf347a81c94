// Message boxes by the id of their text, the same on every backend.
#include "platform/MessageBox.h"

#include "platform/DialogTemplate.h"

int AfxMessageBox(unsigned idPrompt, unsigned type) {
    const char* text = FindStringResource(idPrompt);
    if (!text)
        return 0;
    return AfxMessageBox(text, type);
}
