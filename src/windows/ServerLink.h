#pragma once

#include "settings/Settings.h"
#include "windows/CommandRunner.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TInterpreter;
class TNimbalForm;
class TServerForm;
class TXiRC;

// What the windows of a connection (channels, queries, operator buttons) need of their server
// window: its profile and settings, its connection and command runner, and a few services.
// The server window (session/) is the implementation; windows reach it only through this.
class TServerLink
{
public:
    TServerLink(TServerForm* form, TNimbalForm* window, const std::string& profile);
    virtual ~TServerLink();
    TServerLink(const TServerLink&) = delete;
    TServerLink& operator=(const TServerLink&) = delete;

    // The server window itself (a handle the floors above know).
    TServerForm* Form() const { return FForm; }
    // The same window as the windows floor sees it.
    TNimbalForm* Window() const { return FWindow; }

    std::string Profile;
    TSettings Settings;
    TXiRC* FSock = nullptr;
    std::string NetworkName;
    bool IRCXMode = false;
    // The command interpreter of this server window: the generic runner for the floors below
    // the command language, and the same object as the interpreter for the floors above it.
    std::unique_ptr<TCommandRunner> Runner;
    TInterpreter* Interpreter = nullptr;
    // Makes the interpreter of a new server window (sets Runner and Interpreter); installed once
    // by the command language before the first server window opens.
    using TInterpreterFactory = std::function<void(TServerLink& server)>;
    static void SetInterpreterFactory(TInterpreterFactory factory);

    virtual int ConnState() const = 0;
    // Our nick: the connection's current one while connected, else the configured one.
    virtual std::string MyNick() const = 0;
    // Fires a user event through the events file; true lets the default handling go on.
    virtual bool FireEvent(std::string_view event, std::string_view text, std::string_view target,
                           std::string_view address, std::string_view nick) = 0;
    virtual TNimbalForm* LookupWindow(const std::string& name, const std::string& address, bool create) = 0;
    // A child window leaves the window list (it is closing).
    virtual void RemoveChildWindow(TNimbalForm* window) = 0;
    virtual void ExecuteInActiveWindow(const std::string& line) = 0;
    virtual void TypeLineFor(const std::string& target, const std::string& text) = 0;
    virtual void OutputLinkClick(const std::string& link, const std::string& window) = 0;
    // Tab completion of a channel name.
    virtual std::string CompleteChannel(const std::string& word) const = 0;
    // A child window closed while a command waits in this server window: kept until the wait is
    // over (false when nothing waits; the caller frees it then).
    virtual bool FreeAfterWaits(TNimbalForm* window) = 0;
    // Whether a nick is on the notify list as last reported.
    virtual bool IsNotifyNick(std::string_view nick) const = 0;

    // The window of this connection the user last typed a line in (null when none, or it has
    // closed): answers to what was typed (an unknown command, no such nick, a CTCP reply) are
    // shown there too, as the user looks there for them.
    void NoteTyped(TNimbalForm* window);
    TNimbalForm* TypedWindow() const;

protected:
    // Gives the server window its interpreter through the installed factory.
    void CreateInterpreter();

private:
    TServerForm* FForm;
    TNimbalForm* FWindow;
    QPointer<QObject> FTyped;
};
