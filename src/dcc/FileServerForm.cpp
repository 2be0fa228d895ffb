/*
 * Runs the file server window: a list model of the granted sessions sorted by nick, and a form
 * that creates, shows and ends those sessions. Grant checks the folder, opens a listener on a new
 * session, hooks its callbacks, lists it and offers the nick a DCC chat. The session reports back
 * through OnShow, OnConnected and OnEnded, and SessionEnded unhooks it and deletes it later. A
 * one-second timer closes idle sessions, typed lines go to a server window's interpreter or to the
 * selected session, and AccessChanged tells listeners to read AccessLines again.
 */
#include "dcc/FileServerForm.h"

#include "commands/CommandSeams.h"
#include "commands/Interpreter.h"
#include "dcc/FileServerPaths.h"
#include "dcc/FileServerSession.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/IniFile.h"
#include "windows/WindowHost.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// --- the list of nicks ---

TFileServerUsers::TFileServerUsers(QObject* parent) : QAbstractListModel(parent), FSelection(new QItemSelectionModel(this, this))
{
}

void TFileServerUsers::Add(TFileServerSession* session)
{
    // upper_bound keeps the order by nick regardless of ASCII case; an equal nick goes after
    // existing ones, so a second grant to the same nick adds a second row.
    const auto at = std::upper_bound(FSessions.begin(), FSessions.end(), session,
                                     [](const TFileServerSession* a, const TFileServerSession* b) {
                                         return LowerAscii(a->Nick) < LowerAscii(b->Nick);
                                     });
    const int row = int(at - FSessions.begin());
    // Insert notifications let views and the selection model shift their rows past the new one.
    beginInsertRows({}, row, row);
    FSessions.insert(at, session);
    endInsertRows();
    // Typed lines need somebody to go to: the first user is selected until another is chosen.
    if (!Selected())
        Select(row);
}

void TFileServerUsers::Remove(TFileServerSession* session)
{
    const int row = RowOf(session);
    // A session that is not listed is ignored; no other row is selected in place of a removed one.
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    FSessions.erase(FSessions.begin() + row);
    endRemoveRows();
}

TFileServerSession* TFileServerUsers::At(int row) const
{
    // Rows out of range, including -1 from RowOf, give nullptr.
    return row >= 0 && size_t(row) < FSessions.size() ? FSessions[size_t(row)] : nullptr;
}

int TFileServerUsers::RowOf(const TFileServerSession* session) const
{
    const auto it = std::find(FSessions.begin(), FSessions.end(), session);
    return it == FSessions.end() ? -1 : int(it - FSessions.begin());
}

TFileServerSession* TFileServerUsers::Selected() const
{
    const QModelIndexList rows = FSelection->selectedRows();
    // Only the first selected row counts.
    return rows.isEmpty() ? nullptr : At(rows.front().row());
}

void TFileServerUsers::Select(int row)
{
    // ClearAndSelect with Rows leaves exactly this row selected; the current index follows without
    // touching the selection again.
    FSelection->select(index(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FSelection->setCurrentIndex(index(row), QItemSelectionModel::NoUpdate);
}

int TFileServerUsers::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(FSessions.size());
}

QVariant TFileServerUsers::data(const QModelIndex& index, int role) const
{
    const TFileServerSession* session = At(index.row());
    // Only the display role carries data, the nick.
    if (!session || role != Qt::DisplayRole)
        return {};
    return QString::fromStdString(session->Nick);
}

// --- the window ---

TFileServerForm::TFileServerForm(TWindowHost* main) : TNimbalForm(main, tkDCCChat, nullptr, nullptr, main)
{
    WindowName = Name;
    SetCaption(Name);
    Output.SetTimeStamps(true);
    Input.OnSend = [this](const std::string& text) { TypeLine(text); };
    // CheckSessions runs every second, so idle timeouts are checked to the second.
    SessionTimer.setInterval(1000);
    connect(&SessionTimer, &QTimer::timeout, this, &TFileServerForm::CheckSessions);
    SessionTimer.start();
}

TFileServerForm::~TFileServerForm()
{
    // The sessions go with the window; nobody is left to show their end.
    for (TFileServerSession* session : Users.Sessions()) {
        // Each callback captures this form, so they are cleared before the form goes away.
        session->OnShow = nullptr;
        session->OnEnded = nullptr;
        session->OnConnected = nullptr;
    }
}

TFileServerForm* TFileServerForm::Find(const TWindowHost* main)
{
    // Only direct children of the main window are searched, which is where Open puts the single
    // file server window.
    return main ? main->findChild<TFileServerForm*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TFileServerForm* TFileServerForm::Open(TWindowHost* main)
{
    if (!main)
        return nullptr;
    if (TFileServerForm* form = Find(main))
        return form;
    auto* form = new TFileServerForm(main);
    main->AddWindow(form, form->Caption(), tkDCCChat);
    return form;
}

int TFileServerForm::TimeoutSeconds(const TServerForm* server)
{
    const int seconds = server ? server->Settings.FServTimeout : 60;
    // No server gives 60 seconds, and so does a setting of zero or less.
    return seconds > 0 ? seconds : 60;
}

void TFileServerForm::Show(int glyph, TColourSlot slot, const std::string& text)
{
    Output.AddBmp(glyph, ColourOf(slot), text);
    NoteActivity();
    // A user's line is shown before it is acted on (a GET spends a credit): the access lines
    // are told once the line is done.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT AccessChanged(); }, Qt::QueuedConnection);
}

std::string TFileServerForm::Introduction() const
{
    // /faccess with a nick alone shares what the active server window's settings say.
    const TServerForm* server = FMainForm ? FMainForm->ActiveServerWindow() : nullptr;
    // Without an active server window the first listed one is used.
    if (!server && FMainForm && !FMainForm->ServerWindows().empty())
        server = FMainForm->ServerWindows().front();
    std::string folder = server ? server->Settings.FServPath : std::string();
    // A setting that is empty or only spaces means the send folder; a relative one is prefixed
    // with AppPath(), as Grant does.
    if (folder.find_first_not_of(' ') == std::string::npos)
        folder = SendPath();
    else if (!QDir::isAbsolutePath(QString::fromStdString(folder)))
        folder = AppPath() + folder;
    // Without any server window the text quotes 5 downloads.
    const int gets = server ? server->Settings.FServMaxGets : 5;
    return "The file server lets people you choose browse one of your folders and fetch files from it. "
           "Each one gets a DCC chat offer; their sessions and what they type show below.\n"
           "To give someone access, type /faccess nick in a server or channel window: it shares " +
           folder + " with " + std::to_string(gets) + (gets == 1 ? " download" : " downloads") +
           ". /faccess nick folder downloads shares another folder.";
}

std::vector<std::string> TFileServerForm::AccessLines() const
{
    std::vector<std::string> lines;
    for (const TFileServerSession* session : Users.Sessions()) {
        // E.g. "bob: /srv/share, 1 of 5 downloads used, connected from" plus the address, or "bob:
        // /srv/share, 5 downloads, waiting for the connection" before the peer connects.
        std::string line = session->Nick + ": " + session->BaseFolder + ", ";
        if (session->Connected())
            line += std::to_string(session->GetsUsed) + " of " + std::to_string(session->MaxGets) +
                    " downloads used, connected from " + session->Address;
        else
            line += std::to_string(session->MaxGets) + (session->MaxGets == 1 ? " download" : " downloads") +
                    ", waiting for the connection";
        lines.push_back(std::move(line));
    }
    if (lines.empty())
        lines.push_back("Nobody has access now.");
    return lines;
}

TFileServerSession* TFileServerForm::Grant(TServerForm* server, const std::string& nick, const std::string& folder,
                                           int maxGets)
{
    // A folder without its own root lies in the program folder, as other file names do.
    const std::string shared = QDir::isAbsolutePath(QString::fromStdString(folder)) ? folder : AppPath() + folder;
    // The shared path must be an existing folder; otherwise nothing is created.
    if (!QFileInfo(QString::fromStdString(shared)).isDir()) {
        Show(13, clError, "FSERV: there is no folder " + shared + " to share with " + nick);
        return nullptr;
    }
    // A folder that contains the program folder is refused, even when it exists.
    if (HoldsProgramFolder(shared)) {
        Show(13, clError, "FSERV: " + shared + " is not shared with " + nick +
                              ": it holds the program folder (profiles with stored passwords, logs). Share the "
                              "upload folder or another folder of its own");
        return nullptr;
    }
    auto* session = new TFileServerSession(server, nick, shared, maxGets, this);
    // Timeout and welcome file are set before Listen so they are in place when the peer connects.
    session->TimeoutSeconds = TimeoutSeconds(server);
    if (server)
        session->WelcomeFile = server->Settings.FServWelcome;
    std::string error;
    const int port = session->Listen(&error);
    // Port 0 means no listener; the session has no callbacks or row yet, so it is deleted
    // directly.
    if (port == 0) {
        Show(13, clError, "FSERV: could not listen for " + nick + ": " + error);
        delete session;
        return nullptr;
    }
    // Callbacks are hooked only after a listener opened, so a failed grant reports nothing through
    // them.
    session->OnShow = [this](int glyph, TColourSlot slot, const std::string& text) { Show(glyph, slot, text); };
    session->OnEnded = [this](TFileServerSession* s) { SessionEnded(s); };
    // Typed lines should reach somebody who is there.
    session->OnConnected = [this](TFileServerSession* s) {
        const TFileServerSession* selected = Users.Selected();
        // The newly connected user is selected only when nobody is selected or the selected one is
        // not connected, so a chosen live partner is kept.
        if (!selected || !selected->Connected())
            Users.Select(Users.RowOf(s));
        Q_EMIT AccessChanged();
    };
    Users.Add(session);
    Show(5, clNotice, "FSERV access granted to " + nick);
    Show(5, clNotice, "Listening on port " + std::to_string(port));
    // Without a server socket the listener still waits, but no chat offer is sent.
    if (server && server->FSock)
        server->FSock->OfferDCCChat(nick, port);
    Q_EMIT AccessChanged();
    return session;
}

void TFileServerForm::SessionEnded(TFileServerSession* session)
{
    // The nick is shown before the session is removed and unhooked.
    Show(5, clNotice, "[" + session->Nick + "] has disconnected");
    Users.Remove(session);
    Q_EMIT AccessChanged();
    session->OnShow = nullptr;
    session->OnEnded = nullptr;
    session->OnConnected = nullptr;
    // deleteLater rather than delete: this runs from the session's own OnEnded, so the session may
    // still be inside its own code.
    session->deleteLater();
}

void TFileServerForm::CheckSessions()
{
    // Closing may end a session at once, which takes it out of the list.
    const std::vector<TFileServerSession*> sessions = Users.Sessions();
    // E.g. with a 60-second timeout, a session idle for 60 seconds is closed on the next tick.
    for (TFileServerSession* session : sessions)
        if (session->IdleSeconds() >= session->TimeoutSeconds)
            session->Close("Closing due to excessive idle");
}

void TFileServerForm::TypeLine(const std::string& text)
{
    // An empty line is dropped without entering the history.
    if (text.empty())
        return;
    Input.AppendHistory(text);
    TFileServerSession* session = Users.Selected();
    // Any line starting with "/" is a command, whether or not a user is selected.
    if (text[0] == '/') {
        // A command runs in the server window of the selected user, else the active one.
        TServerForm* server = session && session->ServerWindow ? session->ServerWindow.data() : nullptr;
        if (!server && FMainForm)
            server = FMainForm->ActiveServerWindow();
        if (!server && FMainForm && !FMainForm->ServerWindows().empty())
            server = FMainForm->ServerWindows().front();
        // With no server window at all, the command is dropped.
        if (server)
            server->Interpreter->ExecuteLine("", text, true);
        return;
    }
    if (!session || !session->Connected()) {
        Show(13, clError, session ? session->Nick + " is not connected" : std::string("No user is selected"));
        return;
    }
    // One line per line: a line end in the text would start a command of its own there.
    size_t start = 0;
    // start may equal the size so the piece after a final line end is visited, then skipped as
    // empty; e.g. "hi\r\nyo" sends "hi" and then "yo".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        if (line.empty())
            continue;
        session->SendText(line);
        // Each line sent is echoed as ">nick: line".
        Output.AddFg(ColourOf(clOutputFg), ">" + session->Nick + ": " + line);
    }
}

std::string TFileServerForm::UserStatus(const TFileServerSession* session) const
{
    // No session gives an empty text; the tabs line up the values after the labels.
    if (!session)
        return {};
    return "Nick:\t\t\t" + session->Nick + "\nAddress:\t\t\t" + session->Address + "\nBase Directory:\t\t" +
           session->BaseFolder + "\nCurrent Directory:\t\t" + session->CurrentFolder + "\nMax Gets:\t\t" +
           std::to_string(session->MaxGets) + "\nCurrent Gets:\t\t" + std::to_string(session->GetsUsed) +
           "\nIdle Time:\t\t" + std::to_string(session->IdleSeconds());
}

void TFileServerForm::DisconnectUser(TFileServerSession* session)
{
    // A session no longer in the list is left alone.
    if (session && Users.RowOf(session) >= 0)
        session->Close();
}

void TFileServerForm::ServerShutdown()
{
    // A copy, since Close may end a session at once and take it out of the list.
    const std::vector<TFileServerSession*> sessions = Users.Sessions();
    for (TFileServerSession* session : sessions)
        session->Close();
}

void TFileServerForm::Close()
{
    // Only hidden: the sessions and the idle timer go on.
    HideWindow();
}

void InstallFileServerSeam()
{
    CommandSeams().GrantFileServerAccess = [](TServerForm* server, const std::string& nick, const std::string& folder,
                                              int maxGets) {
        // Without a server the program's main window is used; if Open gets no main window, nothing
        // is granted.
        TWindowHost* main = server ? server->MainForm() : TWindowHost::Instance();
        if (TFileServerForm* form = TFileServerForm::Open(main))
            form->Grant(server, nick, folder, maxGets);
    };
}
