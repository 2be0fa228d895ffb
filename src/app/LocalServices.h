#pragma once

#include <QObject>
#include <QString>

#include <functional>

class TMainForm;
class TNimbalForm;
class TServerForm;
class TStatusBus;
class TUpdateCheck;

// Connects the main window and its server windows to the program's local services (the ident
// responder, the status items and their D-Bus service) at the moments they care about.
class TLocalServices : public QObject
{
    Q_OBJECT
public:
    explicit TLocalServices(TMainForm* mainForm);
    ~TLocalServices() override;

    // The services a main window created.
    static TLocalServices* Of(const TMainForm* mainForm);

    // At main-window creation and when it closes.
    void Start();
    void Stop();

    // The program itself publishes the status items on the session bus; tests do not, unless
    // they ask for it.
    static inline bool PublishOnBus = false;
    // The update check at start (when "AutoUpdate" is on): the program with windows checks, the
    // headless one only when asked to, tests never unless they ask.
    static inline bool CheckForUpdates = false;

    // What the update check found goes to the update window (set by the frame); without one
    // (headless) it is shown in the active server window.
    std::function<void(const QString& notes, const QString& downloadUrl)> ShowUpdateWindow;
    TUpdateCheck* Updates() const { return FUpdates; }

private:
    void WireServer(TServerForm* server);
    void Activated(TNimbalForm* window);
    TMainForm* FMainForm;
    TStatusBus* FBus = nullptr;
    TUpdateCheck* FUpdates;
};
