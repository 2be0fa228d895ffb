#pragma once

#include <QObject>

#include <string>

class TMainForm;
class TNimbalForm;
class TSignalWatcher;

// The program without windows: starts like the GUI (launch file, else autoconn.ini; never
// the new-connection dialog), prints what the windows show, keeps running, and stops in
// order on SIGINT, SIGTERM or when asked to.
class THeadlessFront : public QObject
{
    Q_OBJECT
public:
    explicit THeadlessFront(QObject* parent = nullptr);

    // Runs the start-up; false (with a message on standard error) when it cannot start.
    bool Start(const std::string& launchFile);
    // Stops in order and ends the event loop with exit code 0. Safe to call more than once.
    void Stop();

    TMainForm* MainForm() const { return FMainForm; }

    // Lines of windows are printed only when they are errors (on standard error, where errors
    // always go as well).
    bool Quiet = false;

    // One line of standard input: "NAME<TAB>TEXT" runs TEXT as typed into the window whose tab
    // caption or name is NAME; "status" (or the profile's name, such as "default") names the
    // server window whatever its caption says while it connects; a line without a TAB goes to
    // the active window.
    void InputLine(const std::string& line);

private:
    void WindowAdded(TNimbalForm* window);
    void FlushSoon();
    TMainForm* FMainForm = nullptr;
    TSignalWatcher* FSignals = nullptr;
    bool FStopped = false;
    bool FFlushPending = false;
    std::string FLineText;
};
