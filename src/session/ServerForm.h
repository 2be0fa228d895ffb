#pragma once

#include "app/NimbalForm.h"
#include "session/ServerSetup.h"
#include "settings/Settings.h"

#include <string>
#include <vector>

// A server window: one connection to one IRC server, its settings record and its output.
//
// This is the part the main window needs: the profile, the connection's fields, the caption
// and the output. The session itself (the connection component, its events, the command
// interpreter, the child windows it opens) completes it; the places where that plugs in are
// marked SEAM(session).
class TServerForm : public TNimbalForm
{
    Q_OBJECT
public:
    enum TConnState { csIdle = 0, csConnecting = 1, csLoggedIn = 2 };

    // A nick of the notify list and whether the server reported it present.
    struct TNotifyNick
    {
        std::string Nick;
        bool Online = false;
    };

    TServerForm(TMainForm* mainForm, const std::string& profile);
    ~TServerForm() override;

    // The serial number given by the main window, counted from 0.
    int Tag = 0;
    std::string Profile;
    TSettings Settings;

    // The connection's fields; SEAM(session): these become the connection component's.
    TServerSetup Connection;
    int ConnState = csIdle;

    // Applies the identity, address and choices of a setup; the caption is the network.
    void Configure(const TServerSetup& setup);

    // Starts connecting. SEAM(session): the connection component does the work; until it
    // does, the attempt is only announced (ConnectRequested) and the state set to connecting.
    void Connect();
    // Quits with the quit message. SEAM(session): the connection component quits.
    void Disconnect();
    // Runs a line as typed into the active window. SEAM(session): the command interpreter
    // runs it; until then the line is announced (CommandRequested).
    void ExecuteInActiveWindow(const std::string& line);
    // Sends a raw line. SEAM(session): goes through the connection's paced queue.
    void SendLine(const std::string& line);
    // Marks the connection away with a text. SEAM(session).
    void SetAway(const std::string& text);

    // The child windows of this server (channels, queries, messages), freed with it.
    // SEAM(session): filled by LookupWindow when channel and query windows exist.
    std::vector<TNimbalForm*> ChildWindows() const;
    // Leaves the main window's lists with every child window. SEAM(session): disconnects,
    // stores the window position and stops the logs first.
    void Close() override;

    // The notify list as last reported. SEAM(session): kept by the notify list.
    std::vector<TNotifyNick> NotifyList;

    // Status and error lines in this window (glyph 12 clStatus, glyph 13 clError + "-").
    void ShowStatus(const std::string& text);
    void ShowError(const std::string& text);

Q_SIGNALS:
    void ConnectRequested();
    void CommandRequested(const QString& line);
    void LineSent(const QString& line);
};
