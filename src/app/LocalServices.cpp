/*
 * Ties a main window and its server windows to services shared by the whole process: the ident
 * responder, the status items, an optional session-bus publisher, the update check and the
 * PLAYMEDIA command seam. The constructor makes this instance the current one and listens for
 * added and activated windows. Start switches the services on. Stop turns them off only when this
 * instance is still the current one, so an older instance being destroyed cannot undo a newer one.
 * WireServer chains extra handlers after each connection's existing callbacks, which keeps the
 * status items updated from connection events.
 */
#include "app/LocalServices.h"

#include "app/MainForm.h"
#include "app/MediaPlayer.h"
#include "commands/LocalCommands.h"
#include "irc/XiRC.h"
#include "platform/SoundPlayer.h"
#include "services/IdentResponder.h"
#include "services/StatusBus.h"
#include "services/StatusItems.h"
#include "services/UpdateCheck.h"
#include "session/ServerForm.h"
#include "session/SoundRequests.h"
#include "windows/ChildForm.h"

#include <QCoreApplication>

namespace {
// The services are process-wide; the latest main window drives them.
TLocalServices* sCurrent = nullptr;

// Does nothing while no instance is current (after Stop), so late connection events cannot change
// the status items.
void SetItem(TStatusItems::TItem item, std::string value)
{
    if (sCurrent)
        TStatusItems::Instance().Set(item, std::move(value));
}

// Only channels not yet left are listed.
void SetChannels(TServerForm* server)
{
    std::vector<std::string> channels;
    for (TChildForm* window : server->ChannelWindows())
        if (!window->LeftChannel)
            channels.push_back(window->WindowName);
    SetItem(TStatusItems::siChannels, ChannelListText(channels));
}

// Runs extra after whatever the event already does.
template <typename... TArgs>
void After(std::function<void(TArgs...)>& event, std::function<void()> extra)
{
    // The old handler is captured by value. Calling After twice on one event therefore chains both
    // extras: the original runs first, then each extra in the order it was added.
    event = [previous = event, extra = std::move(extra)](TArgs... args) {
        if (previous)
            previous(args...);
        extra();
    };
}

void SetConnected(TServerForm* server)
{
    // Only ConnState 2 gives "1"; any other state gives "0".
    SetItem(TStatusItems::siConnected, server->FSock->ConnState == 2 ? "1" : "0");
}
} // namespace

TLocalServices::TLocalServices(TMainForm* mainForm) : QObject(mainForm), FMainForm(mainForm)
{
    // A newer instance takes over from any earlier one; the earlier one's Stop then returns at
    // once.
    sCurrent = this;
    new TMediaPlayer(this);
    // The ident responder asks for the server windows through this function, and Stop clears it
    // again.
    TIdentResponder::Instance().ServerWindows = [mainForm] { return mainForm->ServerWindows(); };
    connect(mainForm, &TMainForm::WindowAdded, this, [this](TNimbalForm* window) {
        if (auto* server = qobject_cast<TServerForm*>(window))
            WireServer(server);
    });
    connect(mainForm, &TMainForm::WindowActivated, this, &TLocalServices::Activated);
    FUpdates = new TUpdateCheck(this);
    // If there is no update window and no active server window, the notes are not shown anywhere.
    connect(FUpdates, &TUpdateCheck::UpdateAvailable, this, [this](const QString& notes, const QString& url) {
        if (ShowUpdateWindow)
            return ShowUpdateWindow(notes, url);
        if (TServerForm* server = FMainForm->ActiveServerWindow()) {
            server->ShowStatus("A newer version of Nimbal IRC is available: " + url.toStdString());
            // Each line of the notes is trimmed and shown as its own status line.
            for (const QString& line : notes.split(QLatin1Char('\n')))
                server->ShowStatus(line.trimmed().toStdString());
        }
    });
}

TLocalServices* TLocalServices::Of(const TMainForm* mainForm)
{
    // Only direct children are searched; the result is nullptr when the main window has none.
    return mainForm->findChild<TLocalServices*>(QString(), Qt::FindDirectChildrenOnly);
}

TLocalServices::~TLocalServices()
{
    Stop();
}

void TLocalServices::Start()
{
    TIdentResponder::Instance().Start();
    TStatusItems::Instance().Reset();
    SetItem(TStatusItems::siExeName, QCoreApplication::applicationFilePath().toStdString());
    // The bus object is made only once. If publishing fails it is deleted again, so a later Start
    // tries anew.
    if (PublishOnBus && !FBus) {
        FBus = new TStatusBus(this);
        // Without a session bus the values are simply not published.
        if (!FBus->Publish()) {
            delete FBus;
            FBus = nullptr;
        }
    }
    // Both switches must be on: the process-wide CheckForUpdates flag and the stored AutoUpdate
    // layout setting.
    if (CheckForUpdates && FMainForm->Layout.AutoUpdate)
        FUpdates->Arm();
    // PLAYMEDIA: "-s" (an empty name) stops the player.
    LocalCommandSeams().PlayMedia = [](TServerForm* server, const std::string& file) {
        if (file.empty()) {
            if (TMediaPlayer* player = TMediaPlayer::Instance())
                player->Stop();
            else
                SoundPlayer().Stop();
        } else {
            PlaySoundQuietly(server, file);
        }
    };
}

void TLocalServices::Stop()
{
    // Only the current instance tears the services down.
    if (sCurrent != this)
        return;
    TIdentResponder& ident = TIdentResponder::Instance();
    ident.Close();
    ident.ServerWindows = nullptr;
    delete FBus;
    FBus = nullptr;
    LocalCommandSeams().PlayMedia = nullptr;
    SoundPlayer().Stop();
    sCurrent = nullptr;
}

void TLocalServices::Activated(TNimbalForm* window)
{
    auto* server = qobject_cast<TServerForm*>(window);
    if (!server)
        return;
    SetChannels(server);
    SetItem(TStatusItems::siNickname, server->MyNick());
    SetItem(TStatusItems::siProfile, server->Profile);
    SetConnected(server);
}

void TLocalServices::WireServer(TServerForm* server)
{
    // The server window handles its connection's events first; the services then see the
    // state that handling left.
    TXiRC* sock = server->FSock;
    TIdentResponder& ident = TIdentResponder::Instance();
    // Each extra runs after the server window's own handler, so it reads the state that handler
    // left.
    After(sock->OnPreConnection, [server, &ident] { ident.ConnectingStarted(server); });
    After(sock->OnConnect, [this, server] {
        if (FMainForm->ActiveWindow() == server)
            SetItem(TStatusItems::siNickname, server->MyNick());
    });
    After(sock->OnLoggedIn, [server, &ident] {
        ident.LoggedIn(server);
        SetItem(TStatusItems::siConnected, "1");
        // The nick the server accepted (at the connection's start it may not be known yet).
        SetItem(TStatusItems::siNickname, server->MyNick());
    });
    After(sock->OnDisConnect, [] { SetItem(TStatusItems::siConnected, "0"); });
    // The nickname item changes only when the socket's nick now equals the server window's own
    // nick, so other users' nick changes leave it alone.
    After(sock->OnNick, [server, sock] {
        if (sock->CurrentNick == server->MyNick())
            SetItem(TStatusItems::siNickname, server->MyNick());
    });
    // Our own joins, parts and kicks change the channel list.
    auto ownJoin = sock->OnJoin;
    // Written out rather than through After, because the extra needs the event's arguments.
    sock->OnJoin = [ownJoin, server, sock](std::string_view nick, std::string_view address, std::string_view channel) {
        // Worked out before the previous handler runs, so a change that handler makes to
        // CurrentNick does not affect the test.
        const bool ours = nick == sock->CurrentNick;
        if (ownJoin)
            ownJoin(nick, address, channel);
        if (ours)
            SetChannels(server);
    };
    auto ownPart = sock->OnPart;
    sock->OnPart = [ownPart, server, sock](std::string_view nick, std::string_view address, std::string_view channel,
                                           std::string_view message) {
        const bool ours = nick == sock->CurrentNick;
        if (ownPart)
            ownPart(nick, address, channel, message);
        if (ours)
            SetChannels(server);
    };
    auto ownKick = sock->OnKick;
    sock->OnKick = [ownKick, server, sock](std::string_view nick, std::string_view address, std::string_view channel,
                                           std::string_view person, std::string_view reason) {
        // For a kick, it is the kicked person that is compared with our nick, not the one who
        // kicked.
        const bool ours = person == sock->CurrentNick;
        if (ownKick)
            ownKick(nick, address, channel, person, reason);
        if (ours)
            SetChannels(server);
    };
}
