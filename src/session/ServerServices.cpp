// The server window's services besides following the connection: the input line and its
// completion, output clicks, host-name lookups, script output, the tool-bar menus and the
// "Server" menu.
#include "session/ServerForm.h"

#include "irc/XiRC.h"
#include "platform/Dialogs.h"
#include "session/NewConnection.h"
#include "session/StartupFiles.h"
#include "settings/ColourScheme.h"
#include "settings/Ini.h"
#include "text/Masks.h"
#include "windows/OutputSetup.h"
#include "windows/WindowHost.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {

// A case-insensitive ASCII prefix test; the size check comes first so substr never reaches past
// the text, and an empty prefix matches any text.
bool StartsWithText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// An irc:// or ircs:// link as the server window to open.
TServerSetup ParseIrcLink(const std::string& link)
{
    // An unreadable link leaves the defaults, so Host stays empty and the caller drops the click.
    TServerSetup setup;
    if (std::optional<TLaunchFile> launch = ReadLaunchLink(link)) {
        setup.Host = launch->Server;
        setup.Channel = launch->Channel;
        setup.UseTLS = launch->Tls;
        int64_t port = 0;
        if (TIniFile::ParseInteger(launch->Port, port) && port > 0 && port <= 65535)
            setup.Port = int(port);
    }
    return setup;
}

} // namespace

// Hooks the output view's clicks and the input line's sending and completion to this window's
// handlers.
void TServerForm::CreateServices()
{
    ConfigureOutput(Output, Profile, Settings, "Status", FMainForm);
    Background.Load();
    Output.OnDblClick = [this](TTextScroller*) { OutputDblClick(); };
    Output.OnLinkClick = [this](TTextScroller*, const std::string& link) { OutputLinkClick(link); };
    Input.OnSend = [this](const std::string& text) { TypeLine(text); };
    Input.OnComplete = [this](const std::string& word) { return CompleteChannel(word); };
}

// Returns the first row, in the channel list's own order, whose name starts with the word
// regardless of case; empty when none matches, and an empty word matches the first row.
std::string TServerForm::CompleteChannel(const std::string& word) const
{
    for (const TChannelList::TRow& row : ChannelList->Rows())
        if (StartsWithText(row.Channel, word))
            return row.Channel;
    return {};
}

// --- output clicks ---

void TServerForm::OutputDblClick()
{
    // Unlike the dcc line below, the PerformServer text is run with evaluation on.
    if (!Settings.PerformServer.empty())
        Runner->ExecuteLine("", Settings.PerformServer, true);
}

void TServerForm::OutputLinkClick(const std::string& link, const std::string& target)
{
    // An irc or ircs link opens a new server window that connects at once with this window's
    // profile and identity.
    if (StartsWithText(link, "irc://") || StartsWithText(link, "ircs://")) {
        TServerSetup setup = ParseIrcLink(link);
        if (setup.Host.empty() || !FMainForm)
            return;
        setup.Profile = Profile;
        setup.Nick = FSock->UserInfo.Nick;
        setup.AltNick = FSock->UserInfo.AltNick;
        setup.UserName = FSock->UserInfo.UserName;
        setup.Email = FSock->UserInfo.Email;
        setup.Password = FSock->UserInfo.Password;
        setup.ConnectNow = true;
        FMainForm->OpenServerWindow(setup);
        return;
    }
    if (StartsWithText(link, "dcc://")) {
        // A file-server request: dcc://nick/file.
        const std::string rest = link.substr(6);
        const size_t slash = rest.find('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == rest.size())
            return;
        // Not evaluated: the file name comes from someone else's text.
        Runner->ExecuteLine(target, "/notice " + rest.substr(0, slash) + " !DCCSEND " + rest.substr(slash + 1), false);
        return;
    }
    // Any other link goes to the main window.
    if (FMainForm)
        FMainForm->OpenLink(link);
}

// --- host-name lookups ---

void TServerForm::LookupHost(const std::string& query, const std::string& nick)
{
    const QString name = QString::fromStdString(query);
    // A query that parses as an IP address asks for its name; anything else asks for its
    // addresses.
    const bool reverse = !QHostAddress(name).isNull();
    // Bound to this window: a lookup that ends after the window is gone reports nowhere.
    QHostInfo::lookupHost(name, this, [this, query, nick, reverse, name](const QHostInfo& info) {
        std::string result;
        if (info.error() == QHostInfo::NoError) {
            if (reverse) {
                // Without a name the address itself comes back.
                if (!info.hostName().isEmpty() && info.hostName() != name)
                    result = info.hostName().toStdString();
            } else if (!info.addresses().isEmpty()) {
                // A forward lookup reports only the last address in the list.
                result = info.addresses().last().toString().toStdString();
            }
        }
        // An empty result stands for a failed lookup.
        HostLookedUp(query, nick, result);
    });
}

void TServerForm::HostLookedUp(const std::string& query, const std::string& nick, const std::string& result)
{
    // A failed lookup reports an error and fires no event.
    if (result.empty()) {
        ShowError("DNS Result: Unable to resolve host \"" + query + "\"");
        return;
    }
    // The event gets "query result" as its text; a false return keeps the result from being shown.
    if (!FireEvent("ON DNS", query + " " + result, "", query, nick))
        return;
    ShowStatus("DNS Result: " + query + " = " + result);
    ShowSeparator();
}

// --- script output ---

void TServerForm::ScriptOutputLine(const std::string& line)
{
    // Plain lines go to the active window when it belongs to this server, otherwise here. Lines
    // starting "a:" lose their first word: the text after the first space, or the whole line when
    // there is none.
    if (line.rfind("a:", 0) != 0) {
        // WriteLn shows where the user is: the active window when it is one of ours.
        TNimbalForm* active = FMainForm ? FMainForm->ActiveWindow() : nullptr;
        TNimbalForm* window = active && active->ServerWindow() == this ? active : this;
        window->Output.AddFg(ColourOf(clOutputFg), line);
        return;
    }
    const size_t space = line.find(' ');
    const std::string text = space == std::string::npos ? line : line.substr(space + 1);
    TNimbalForm* active = FMainForm ? FMainForm->ActiveWindow() : nullptr;
    // An "a:" line shows in the active window unless that is a server tab, then in the channel
    // monitor when shown, else here.
    if (active && active->TabKind() != tkServer)
        active->Output.AddFg(ColourOf(clOutputFg), text);
    else if (FMainForm && FMainForm->ChannelMonitorShown)
        FMainForm->ChannelMonitor.AddFg(ColourOf(clOutputFg), text);
    else
        Output.AddFg(ColourOf(clOutputFg), text);
}

void TServerForm::ScriptErrorLine(const std::string& line)
{
    Output.AddBmp(13, ColourOf(clError), line);
}

// --- tool bar ---

void TServerForm::ServerListClick()
{
    // Only while unconnected (ConnState 0); a cancelled dialog changes nothing.
    if (FSock->ConnState != 0)
        return;
    TNewConnection model(Profile);
    model.Load();
    if (!Dialogs().NewConnection(model))
        return;
    const TServerSetup& setup = model.Result();
    // The current profile's settings are saved before the chosen profile's settings are loaded
    // over them.
    if (!setup.Profile.empty() && setup.Profile != Profile) {
        Settings.Save(Profile);
        Profile = setup.Profile;
        Settings.Load(Profile);
    }
    Configure(setup);
    Connect();
    AnnounceConnect();
}

void TServerForm::ConnectToListed(const std::string& caption)
{
    std::string entry;
    // Menu captions may carry '&' shortcut markers. Example: "irc.&net:6667,7000" becomes
    // "irc.net:6667,7000", giving host "irc.net" and the first port 6667; a bad or out-of-range
    // port keeps 6667.
    for (char c : caption)
        if (c != '&')
            entry += c;
    const size_t colon = entry.find(':');
    const std::string host = entry.substr(0, colon);
    int port = 6667;
    if (colon != std::string::npos) {
        const std::string ports = entry.substr(colon + 1);
        int64_t value = 0;
        if (TIniFile::ParseInteger(ports.substr(0, ports.find(',')), value) && value > 0 && value <= 65535)
            port = int(value);
    }
    if (host.empty())
        return;
    // The new connection keeps this window's TLS choice.
    ConnectTo(host, port, "", Connection.UseTLS);
    SetStatusBar("Connecting...");
}

void TServerForm::ListButtonClick()
{
    // Only while connected; the list is cleared before the request so rows from the new listing
    // are not mixed with old ones.
    if (FSock->ConnState == 0)
        return;
    // The listing's end enables the button again.
    ListEnabled = false;
    Q_EMIT ButtonsChanged();
    ChannelList->Clear();
    // IRCX servers are asked with LISTX.
    FSock->SendLine(IRCXMode ? "LISTX" : "LIST", false);
}

std::vector<std::string> TServerForm::Favorites() const
{
    std::vector<std::string> channels;
    // The profile's "Favorites" list, with empty entries skipped.
    for (const std::string& channel : IniCached(Profile)->ReadList("Favorites"))
        if (!channel.empty())
            channels.push_back(channel);
    return channels;
}

void TServerForm::FavoriteClick(const std::string& channel)
{
    // Joins only while connected and for a named channel.
    if (FSock->ConnState != 0 && !channel.empty())
        FSock->SendLine("join " + channel, true);
}

// --- "Server" menu ---

void TServerForm::ServerQuery(const std::string& command)
{
    FSock->SendLine(command, false);
}

void TServerForm::RequestMotd()
{
    // The flag is set before sending, so it is already in place when the server answers.
    MotdRequested = true;
    FSock->SendLine("MOTD", false);
}

void TServerForm::StartLoggingClick()
{
    // The log takes the server's host as its name.
    Log->Name = FSock->Host;
    Log->StartLogging();
}

void TServerForm::StopLoggingClick()
{
    Log->StopLogging();
}

void TServerForm::SaveBufferClick()
{
    // The log's file name is passed only while logging; a non-empty return is the error to show.
    const std::string error = SaveOutputBuffer(Output, Log->Logging() ? Log->FileName() : std::string());
    if (!error.empty())
        ShowError(error);
}
