// What the program's top-level windows ask of the desktop's window manager, beyond Qt's flags.
#pragma once

#include <QMargins>
#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

// The frame a window's template asks for.
struct FrameRequest {
    bool caption = false;
    bool windowMenu = false;
    bool closeBox = false;
    bool minimizeBox = false;
    bool maximizeBox = false;
    bool resizable = false;
    bool movable = false;
};

// Tells the window manager which decorations and functions the window has, in the hints every
// X window manager reads. Qt's own hints always allow resizing and leave the decorations to
// the manager's taste; ours say exactly what the frame is. Nothing happens off X11.
void ApplyFrameRequest(QWidget* window, const FrameRequest& request);

// The frame the window manager gives, or will give, the top-level window: known once it is
// on the screen, and before that from a manager that answers a request for it (within a short
// wait). Empty off X11 or where no manager answers.
std::optional<QMargins> FrameMarginsOf(QWidget* window);

// The X11 side as the window manager sees it, for looking at what a window has been given.
// The id of an atom, the 32-bit words of a property of a window (0: the root window), empty
// when the property is missing; 0 and nothing off X11.
std::uint32_t X11Atom(const char* name);
std::vector<std::uint32_t> X11PropertyWords(std::uint32_t window, const char* property);
