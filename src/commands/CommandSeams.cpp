/*
 * Holds the single process-wide TCommandSeams and sets the hooks served by the session's notify
 * list, channel list and links window. The other hooks are not set here.
 */
#include "commands/CommandSeams.h"

#include "session/ChannelList.h"
#include "session/ListWindows.h"
#include "session/NotifyList.h"
#include "session/ServerForm.h"

TCommandSeams& CommandSeams()
{
    static TCommandSeams seams;
    return seams;
}

void InstallSessionCommandSeams()
{
    TCommandSeams& seams = CommandSeams();
    seams.CountManualIson = [](TServerForm* server) { ++server->Notify->PendingManual; };
    seams.ClearChannelList = [](TServerForm* server) { server->ChannelList->Clear(); };
    seams.LinksWindowOpen = [](TServerForm*) { return LinksWindow().IsOpen(); };
    seams.StartLinks = [](TServerForm* server, bool intoWindow) {
        // Replies shown as text are simply not collected.
        if (intoWindow)
            LinksWindow().Start(server);
        else if (LinksWindow().Server() == server)
            LinksWindow().Start(nullptr);
    };
}
