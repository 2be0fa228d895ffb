#include "irc/XiRC.h"
#include "session/Reconnect.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QTimer>

#include <algorithm>

void TServerForm::CreateReconnect()
{
    Reconnect = new TReconnect(this);
    Reconnect->OnRetry = [this] {
        if (FSock->ConnState != 0 || FSock->Attempting())
            return;
        Connect();
        AnnounceConnect();
    };
}

void TServerForm::AfterDisconnection()
{
    if (FSock->QuitSent || !IniCached(Profile)->ReadBool("Main", "Reconnect", true)) {
        Reconnect->Stop();
        return;
    }
    if (!Reconnect->Armed())
        return;
    // Decided once the connection has settled: it may still try again by itself (further
    // attempts), or a handler of the disconnection may have connected elsewhere.
    QTimer::singleShot(0, this, [this] {
        if (!Reconnect->Armed() || Reconnect->Waiting() || FSock->ConnState != 0 || FSock->Attempting())
            return;
        const int seconds = (Reconnect->Schedule() + 500) / 1000;
        ShowStatus("Connection lost: trying again in " + std::to_string(seconds) +
                   (seconds == 1 ? " second" : " seconds") + " (attempt " + std::to_string(Reconnect->Attempt()) +
                   ")");
        // Disconnect cancels the wait, Connect tries at once.
        SetButtons(true, true);
        SetStatusBar("Waiting to reconnect");
    });
}

void TServerForm::RejoinChannels()
{
    // The channels joined after login anyway ("#a,#b keys") are not asked for twice.
    std::vector<std::string> already;
    const std::string list = JoinAfterLogin.substr(0, JoinAfterLogin.find(' '));
    for (size_t start = 0; start <= list.size();) {
        const size_t comma = std::min(list.find(',', start), list.size());
        already.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    for (TChildForm* window : ChannelWindows()) {
        if (window->LeftChannel)
            continue;
        const std::string& name = window->WindowName;
        if (std::any_of(already.begin(), already.end(), [&](const std::string& c) { return SameTextAscii(c, name); }))
            continue;
        FSock->SendLine(window->Key.empty() ? "JOIN " + name : "JOIN " + name + " " + window->Key, true);
    }
}

void TServerForm::EmptyNickLists()
{
    // Members seen before the disconnection are gone: the next join lists them again.
    for (TChildForm* window : ChannelWindows()) {
        if (!window->NickList)
            continue;
        window->NickList->Clear();
        window->NickList->Own = {};
        window->SyncOwnStatus();
    }
}
