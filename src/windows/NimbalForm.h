#pragma once

#include "output/TextScroller.h"

#include <QObject>

#include <string>

class TWindowHost;
class TServerForm;
class TServerLink;

// The common base of server windows and their child windows (channels, queries, DCC chats):
// the activity flag that makes a window's tab blink, the shown/hidden state (minimising hides
// a window), and the window's output. The view in ui/ follows its signals.
class TNimbalForm : public QObject
{
    Q_OBJECT
public:
    // The kind as the tab bar and window tree show it; also the tab image.
    enum TTabKind { tkServer = 0, tkChannel = 1, tkQuery = 2, tkDCCChat = 3 };
    static constexpr int AlertImage = 4;

    // A child window names its server (as the handle the floors above know, and as the link
    // windows use); its QObject parent is the server for channel and query windows (freed with
    // it) and the main window for DCC chats (listed there).
    TNimbalForm(TWindowHost* mainForm, TTabKind kind, TServerForm* server, TServerLink* link, QObject* parent);
    ~TNimbalForm() override;

    TWindowHost* MainForm() const { return FMainForm; }
    TTabKind TabKind() const { return FKind; }
    // The server window this window belongs to; a server window's is itself.
    TServerForm* ServerWindow() const;
    // A DCC chat outlives the server window it came from.
    void DetachServer()
    {
        FServer = nullptr;
        FLink = nullptr;
    }
    // The server window as the windows see it (nullptr once detached).
    TServerLink* ServerLink() const { return FLink; }

    // The name other parts look the window up by: channel, nick, "DCC nick"; a server window's
    // network.
    std::string WindowName;
    // Windows whose activity nobody needs to see (the raw-traffic debug window).
    bool IsDebugWindow = false;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);

    bool Activity() const { return FActivity; }
    void SetActivity(bool activity);

    // Shown: not hidden through minimising.
    bool Shown() const { return FShown; }
    void SetShown(bool shown);

    TTextScroller Output;

    // New text arrived: unless this is the active window, mark activity and repaint the tabs.
    void NoteActivity();
    // Shows the window when hidden, brings it to the front and makes it the active one.
    void ShowWindow();
    // Minimising: hides the window and tells the main window.
    void HideWindow();
    // Asked before the user closes the window; false keeps it open.
    virtual bool CloseQuery() { return true; }
    // A new window that must not take the focus from the one the user is in.
    virtual bool OpensInBackground() const { return false; }
    // Leaves the main window's lists and goes away (deleted from the event loop, or, while a
    // command waits in its server window, once that wait is over: TServerForm::TWaitHold).
    virtual void Close();
    // Set once the window has been closed; its memory may still be there a moment longer.
    bool Closed() const { return FClosed; }
    // A line entered in the window's input line (or given to the headless program for it).
    virtual void TypeLine(const std::string& text);

Q_SIGNALS:
    void CaptionChanged();
    void ShownChanged();
    void ShowRequested();
    // A line was added to Output (its LastLine).
    void OutputChanged();

protected:
    TWindowHost* FMainForm;
    TServerForm* FServer;
    TServerLink* FLink;
    bool FClosed = false;

private:
    TTabKind FKind;
    std::string FCaption;
    bool FActivity = false;
    bool FShown = false;
};
