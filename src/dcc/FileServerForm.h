#pragma once

#include "windows/InputLine.h"
#include "windows/NimbalForm.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QTimer>

#include <string>
#include <vector>

class TFileServerSession;

// The nicks of the file server's sessions, sorted by nick; the list the window shows, with
// its selection (the user typed lines go to).
class TFileServerUsers : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TFileServerUsers(QObject* parent = nullptr);

    void Add(TFileServerSession* session);
    void Remove(TFileServerSession* session);
    TFileServerSession* At(int row) const;
    int RowOf(const TFileServerSession* session) const;
    const std::vector<TFileServerSession*>& Sessions() const { return FSessions; }
    // The selected session, else nullptr.
    TFileServerSession* Selected() const;
    void Select(int row);
    QItemSelectionModel* Selection() const { return FSelection; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<TFileServerSession*> FSessions;
    QItemSelectionModel* FSelection;
};

// The "File Server" window: every session's traffic in one output, the list of nicks with
// access, and an input line that talks to the selected one. There is one per main window,
// made when first needed; closing it only hides it.
class TFileServerForm : public TNimbalForm
{
    Q_OBJECT
public:
    static constexpr const char* Name = "File Server";

    explicit TFileServerForm(TWindowHost* main);
    ~TFileServerForm() override;

    // The main window's file server window, made (and listed) when it does not exist yet.
    static TFileServerForm* Open(TWindowHost* main);
    static TFileServerForm* Find(const TWindowHost* main);

    // Grants nick access to folder with maxGets credits: listens for the connection, shows
    // the grant and offers nick a DCC chat through server. nullptr when no listener opened.
    TFileServerSession* Grant(TServerForm* server, const std::string& nick, const std::string& folder, int maxGets);

    TFileServerUsers Users;
    std::vector<std::string> History;
    int HistoryIndex = 0;
    TInputLine Input{History, HistoryIndex, &Output};

    // Enter: the line goes to the selected user.
    void TypeLine(const std::string& text) override;
    // "User status...": the lines of the message box.
    std::string UserStatus(const TFileServerSession* session) const;
    // What the window says above the sessions' traffic, so it is never a blank page: what the
    // file server is and how to give someone access (with the folder and credits /faccess
    // would use now).
    std::string Introduction() const;
    // Who has access now, one line per grant; a line saying nobody has without any.
    std::vector<std::string> AccessLines() const;

    // "Disconnect user" and "Server shutdown".
    void DisconnectUser(TFileServerSession* session);
    void ServerShutdown();
    // Closing hides the window; the sessions go on.
    void Close() override;

    // Sessions end once nothing happened for this long: [FServ] Timeout of the granting
    // profile, in seconds.
    static int TimeoutSeconds(const TServerForm* server);

    // The session check runs this often.
    QTimer SessionTimer;

Q_SIGNALS:
    // A grant was added or ended, a user connected or did something: AccessLines changed.
    void AccessChanged();

private:
    void Show(int glyph, TColourSlot slot, const std::string& text);
    void SessionEnded(TFileServerSession* session);
    void CheckSessions();
};

// FACCESS: grants go to the file server window of the granting server's main window.
void InstallFileServerSeam();
