// Game controllers through SDL2's game-controller API, loaded when the program asks for pads:
// a machine without SDL2 has no pads and nothing else changes.
#include "platform/Gamepad.h"

#include <SDL.h>
#include <dlfcn.h>

namespace plat {
namespace {

// Finds SDL2 at run time and reads one game controller through it on demand. OpenGamepads loads
// the library, fills the table of calls and starts the controller subsystem; only when all three
// succeed does it hand out an object, which keeps the table for its lifetime. Each Poll then
// drains SDL's events, drops a pad that has gone, looks for another and returns a snapshot. The
// rest of the program sees only the Gamepads interface and PadState.
constexpr const char* SDL_LIBRARY = "libSDL2-2.0.so.0";

// The few SDL calls used, looked up by name in the loaded library.
struct SdlCalls {
    // decltype takes just the type from the SDL header, so the program gets no link-time need for
    // the library. The member types must match the symbols named in Load, since the cast in Find
    // checks nothing.
    decltype(&SDL_SetHint) setHint = nullptr;
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&SDL_PollEvent) pollEvent = nullptr;
    decltype(&SDL_NumJoysticks) numJoysticks = nullptr;
    decltype(&SDL_IsGameController) isGameController = nullptr;
    decltype(&SDL_GameControllerOpen) open = nullptr;
    decltype(&SDL_GameControllerClose) close = nullptr;
    decltype(&SDL_GameControllerName) name = nullptr;
    decltype(&SDL_GameControllerGetAttached) attached = nullptr;
    decltype(&SDL_GameControllerGetAxis) axis = nullptr;
    decltype(&SDL_GameControllerGetButton) button = nullptr;

    // Stops at the first symbol that is missing and leaves the later pointers null, so the table
    // may be used only after a true result.
    bool Load(void* library) {
        return Find(library, setHint, "SDL_SetHint") &&
               Find(library, initSubSystem, "SDL_InitSubSystem") &&
               Find(library, quitSubSystem, "SDL_QuitSubSystem") &&
               Find(library, pollEvent, "SDL_PollEvent") &&
               Find(library, numJoysticks, "SDL_NumJoysticks") &&
               Find(library, isGameController, "SDL_IsGameController") &&
               Find(library, open, "SDL_GameControllerOpen") &&
               Find(library, close, "SDL_GameControllerClose") &&
               Find(library, name, "SDL_GameControllerName") &&
               Find(library, attached, "SDL_GameControllerGetAttached") &&
               Find(library, axis, "SDL_GameControllerGetAxis") &&
               Find(library, button, "SDL_GameControllerGetButton");
    }

    template <class F> static bool Find(void* library, F& call, const char* symbol) {
        call = reinterpret_cast<F>(dlsym(library, symbol));
        return call != nullptr;
    }
};

struct ButtonOf {
    PadButton pad;
    SDL_GameControllerButton sdl;
};

// The pad value is also the bit's position in PadState::buttons; buttons without a row here are
// not read.
const ButtonOf BUTTONS[] = {
    {PadButton::A, SDL_CONTROLLER_BUTTON_A},
    {PadButton::B, SDL_CONTROLLER_BUTTON_B},
    {PadButton::X, SDL_CONTROLLER_BUTTON_X},
    {PadButton::Back, SDL_CONTROLLER_BUTTON_BACK},
    {PadButton::Start, SDL_CONTROLLER_BUTTON_START},
    {PadButton::LeftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {PadButton::Up, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {PadButton::Down, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {PadButton::Left, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {PadButton::Right, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
};

class SdlGamepads : public Gamepads {
public:
    SdlGamepads(void* library, const SdlCalls& sdl) : m_library(library), m_sdl(sdl) {}
    // The pad is closed before the subsystem it belongs to is shut down. That shutdown pairs with
    // the successful start in OpenGamepads.
    ~SdlGamepads() override {
        if (m_pad)
            m_sdl.close(m_pad);
        m_sdl.quitSubSystem(SDL_INIT_GAMECONTROLLER);
        // The library stays loaded: SDL may have left threads or handlers of its own behind.
        (void)m_library;
    }

    PadState Poll() override {
        // Taking the events keeps SDL's queue short and lets it notice pads come and go.
        SDL_Event event;
        while (m_sdl.pollEvent(&event)) {
        }
        // Clearing the pointer lets the search below pick a replacement in the same call and keeps
        // the destructor from closing the pad twice.
        if (m_pad && !m_sdl.attached(m_pad)) {
            m_sdl.close(m_pad);
            m_pad = nullptr;
        }
        // The first controller that opens is kept until it is detached, even if others are plugged
        // in. With a plain joystick at index 0 and a controller at 1, index 1 is opened; a failed
        // open leaves m_pad null and the search goes on.
        for (int i = 0; !m_pad && i < m_sdl.numJoysticks(); ++i) {
            if (m_sdl.isGameController(i))
                m_pad = m_sdl.open(i);
        }
        PadState state;
        if (!m_pad)
            return state;
        state.attached = true;
        const char* name = m_sdl.name(m_pad);
        // SDL returns null for a controller it has no name for.
        state.name = name ? name : "";
        // Axis values are passed on as SDL gives them, with no dead zone applied.
        state.leftX = m_sdl.axis(m_pad, SDL_CONTROLLER_AXIS_LEFTX);
        state.leftY = m_sdl.axis(m_pad, SDL_CONTROLLER_AXIS_LEFTY);
        state.rightX = m_sdl.axis(m_pad, SDL_CONTROLLER_AXIS_RIGHTX);
        state.rightY = m_sdl.axis(m_pad, SDL_CONTROLLER_AXIS_RIGHTY);
        for (const ButtonOf& b : BUTTONS)
            state.buttons.set(static_cast<std::size_t>(b.pad), m_sdl.button(m_pad, b.sdl) != 0);
        return state;
    }

private:
    void* m_library;
    SdlCalls m_sdl;
    SDL_GameController* m_pad = nullptr;
};

} // namespace

// Returns null when the library, one of its symbols or the subsystem is not available, so callers
// must check the result.
std::unique_ptr<Gamepads> OpenGamepads() {
    void* library = dlopen(SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    SdlCalls sdl;
    if (!sdl.Load(library))
        return nullptr;
    // Signals stay the program's; pads are read without a window, so without its focus.
    sdl.setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl.setHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    sdl.setHint(SDL_HINT_VIDEODRIVER, "dummy");
    // The hints are set before this call because SDL reads them while it starts up.
    if (sdl.initSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return nullptr;
    return std::make_unique<SdlGamepads>(library, sdl);
}

} // namespace plat
