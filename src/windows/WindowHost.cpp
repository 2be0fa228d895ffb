/*
 * Tracks the latest constructed host in a process-wide pointer and answers active-server and
 * DCC-chat lookups from the host's own state.
 */
#include "windows/WindowHost.h"

#include "settings/IniFile.h"
#include "windows/NimbalForm.h"

namespace {
TWindowHost* gHost = nullptr;
}

TWindowHost::TWindowHost(QObject* parent) : QObject(parent)
{
    gHost = this;
}

TWindowHost::~TWindowHost()
{
    if (gHost == this)
        gHost = nullptr;
}

TWindowHost* TWindowHost::Instance()
{
    return gHost;
}

TServerForm* TWindowHost::ActiveServerWindow() const
{
    return FActive ? FActive->ServerWindow() : nullptr;
}

TNimbalForm* TWindowHost::FindDCCChat(const std::string& nick) const
{
    // FDCCChats is keyed by lower-cased nick, so "Rob" and "rob" find the same chat.
    auto it = FDCCChats.find(LowerAscii(nick));
    return it == FDCCChats.end() ? nullptr : it->second;
}
