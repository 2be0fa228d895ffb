#pragma once

#include <string>
#include <vector>

// Services of the desktop the program runs on: opening documents and web addresses with
// their registered application, starting programs, the clipboard, the beep and the names of
// this machine. The GUI installs the desktop's implementation, the headless program one
// without a display, tests a recording one.
class TPlatform
{
public:
    virtual ~TPlatform() = default;

    // Opens a web address, file or folder with the application the desktop has for it.
    virtual bool OpenDocument(const std::string& target) = 0;
    // Starts a program detached from us; false when it cannot be started.
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);
    virtual void Beep() = 0;
    // The system sound of a kind of message (BEEP with a type); the simple beep by default.
    enum class TSound { Simple, Default, Error, Question, Warning, Information };
    virtual void SystemSound(TSound sound)
    {
        (void)sound;
        Beep();
    }
    // Moves a file or folder to the desktop's trash; false when it could not.
    virtual bool MoveToTrash(const std::string& path);
    virtual std::string ClipboardText() = 0;
    virtual void SetClipboardText(const std::string& text) = 0;

    // This machine's host name and its first non-loopback address (IPv4 preferred).
    virtual std::string LocalHostName();
    virtual std::string LocalAddress();
    // The name the user logged in with, as the system tells it; empty when it does not.
    virtual std::string LoginName();
    // Whether the desktop has a notification area a tray icon can show in (none without a display).
    virtual bool HasNotificationArea();
};

// The sound of a message-beep type as BEEP takes it, a signed 8-bit number: 0 default, 16
// error, 32 question, 48 warning, 64 information, -1 the simple beep; other types sound
// the default.
TPlatform::TSound SoundOfBeepType(int type);

// The installed platform (the headless one until something else is installed).
TPlatform& Platform();
// Installs a platform; the caller keeps ownership. nullptr goes back to the headless one.
void SetPlatform(TPlatform* platform);

// Links come from other people's text: only web and mail addresses go to a browser, never a
// local file or a program. The address to open ("http://" put before "www." ...), or empty
// when the text is none.
std::string WebAddress(const std::string& text);
// Opens a web address with the browser [Hyperlinks] Application names (0 the desktop's
// default, 1 and 2 a named browser, falling back to the default); false when none opened it.
bool OpenWebAddress(const std::string& url, int application);
// What the user is told when no browser opened an address, with how to set one.
std::string NoBrowserMessage(const std::string& url);
