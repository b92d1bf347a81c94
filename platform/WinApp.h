// The application object: the start-up hook, the application name and the per-user settings.
#pragma once

#include <string>

#include "platform/Wnd.h" // HICON

class CWinApp {
public:
    // Without a name the application takes the base name of its executable file.
    explicit CWinApp(const char* pszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Called once by the toolkit when it has set itself up. False: nothing more to run, the
    // program ends without an event loop of its own.
    virtual bool InitInstance();

    // The organisation level of the settings; the application name is the next level.
    void SetRegistryKey(const char* company);
    // A string of the current user's settings, or the default when there is none, when it
    // is not a string or when the store cannot be read.
    std::string GetProfileString(const char* section, const char* entry,
                                 const char* defaultValue = "");
    bool WriteProfileString(const char* section, const char* entry, const char* value);

    // An icon of the program's resources, at every size it holds; nullptr without one.
    // The same handle comes back each time, and it is never destroyed.
    HICON LoadIcon(unsigned nIDResource) const;

    const char* m_pszAppName = nullptr; // set by the toolkit before InitInstance
    const char* m_pszRegistryKey = nullptr;
    // The command line after the program's own name and the blanks after it.
    const char* m_lpCmdLine = "";
    // The main window: the owner of message boxes while it is registered.
    CWnd* m_pMainWnd = nullptr;

    // For the backend, before InitInstance: the application takes the executable's base name
    // unless it was made with a name, and the command line after the program's own name.
    void Begin(const std::string& executableBaseName, const std::string& commandLine);

private:
    std::string m_appName;
    std::string m_registryKey;
    std::string m_cmdLine;
};

// The one application object, or nullptr before it is made.
CWinApp* AfxGetApp();
