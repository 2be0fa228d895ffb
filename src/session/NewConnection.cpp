/*
 * Holds the fields of the new-connection dialog. Load fills them from Servers.ini and the profile,
 * with defaults for missing keys. SelectNetwork and ServerTyped keep the network and its server
 * list in step with what the user picks or types. Connect checks the required fields, splits host
 * and ports, writes everything back to the profile and builds the TServerSetup handed on through
 * Result(). LoadProfile and SaveProfileAs switch the profile file that Load and Connect use.
 */
#include "session/NewConnection.h"

#include "platform/Dialogs.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/ServerList.h"
#include "settings/Settings.h"

#include <QFile>
#include <QFileInfo>

namespace {

std::string Trimmed(const std::string& s)
{
    // Trims spaces, tabs, CR and LF at both ends; "  irc.x:6667 \r\n" gives "irc.x:6667", and
    // all-blank text gives "".
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string FolderOf(const std::string& path)
{
    // The absolute folder of the profile, used as the file dialogs' starting folder.
    return QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

} // namespace

std::string UserModeText(bool invisible, bool serverMessages, bool wallops)
{
    // For example (true, false, true) gives "+iw".
    if (!invisible && !serverMessages && !wallops)
        return {};
    std::string modes = "+";
    if (invisible)
        modes += 'i';
    if (serverMessages)
        modes += 's';
    if (wallops)
        modes += 'w';
    return modes;
}


TNewConnection::TNewConnection(std::string profile) : Profile(std::move(profile))
{
}

void TNewConnection::Load()
{
    // Server is rebuilt from two keys, so with no profile values it is "irc.libera.chat:7000".
    auto servers = IniCached(GetServersIni());
    Networks = servers->ReadList("Networks");
    auto ini = IniCached(Profile);
    Network = ini->ReadString("Main", "Network", DefaultNetwork);
    Servers = servers->ReadList(Network);
    Server = ini->ReadString("Main", "Server", DefaultServer) + ":" + ini->ReadString("Main", "Port", DefaultPort);
    Password = PasswordOfStored(ini->ReadString("Main", "Pass", ""));
    Nicknames = ini->ReadList("Main", "Nick");
    // An empty Nick list falls back to the keys Nick1 and Nick2.
    if (Nicknames.empty())
        Nicknames = {ini->ReadString("Main", "Nick1", DefaultNick(1)), ini->ReadString("Main", "Nick2", DefaultNick(2))};
    RealName = ini->ReadString("Main", "RealName", "Nimbal IRC");
    Email = ini->ReadString("Main", "Email", DefaultUserName());
    Invisible = ini->ReadBool("Main", "mi", true);
    ServerMessages = ini->ReadBool("Main", "ms", false);
    Wallops = ini->ReadBool("Main", "mw", false);
    // A first start connects with one click: until the user has chosen, the box is ticked.
    ConnectNow = ini->ReadBool("Main", "AutoConnect", true);
    ShowOnStartup = ini->ReadBool("Main", "ShowDialog", true);
    // Our default server is reached over TLS; a profile that names its own server without
    // saying otherwise keeps connecting in plain text as it always did.
    UseTLS = ini->ReadBool("Main", "SSL", !ini->ValueExists("Main", "Server"));
}

void TNewConnection::SelectNetwork(const std::string& network)
{
    // With an empty server list, the server text is kept as it was.
    Network = network;
    Servers = IniCached(GetServersIni())->ReadList(network);
    if (!Servers.empty())
        Server = Servers.front();
}

bool TNewConnection::ServerTyped(const std::string& text)
{
    Server = text;
    // Server is stored even when false is returned. The network is left alone when the host is
    // blank, is a case-insensitive match for an entry of the current list, or maps to the same
    // network through GetNetwork.
    const std::string host = Trimmed(ServerEntryHost(Trimmed(text)));
    if (host.empty())
        return false;
    for (const std::string& entry : Servers)
        if (SameTextAscii(ServerEntryHost(entry), host))
            return false;
    const std::string network = GetNetwork(host);
    if (network == Network)
        return false;
    Network = network;
    Servers = IniCached(GetServersIni())->ReadList(network);
    return true;
}

std::string TNewConnection::UserModes() const
{
    return UserModeText(Invisible, ServerMessages, Wallops);
}

bool TNewConnection::Connect(std::string* error)
{
    std::vector<std::string> nicks;
    // Blank nickname lines are dropped, and the list is stored back trimmed only once every check
    // has passed.
    for (const std::string& line : Nicknames) {
        std::string nick = Trimmed(line);
        if (!nick.empty())
            nicks.push_back(nick);
    }
    // The fields are checked trimmed, so all-blank text counts as missing; error may be null.
    if (Trimmed(Email).empty() || Trimmed(RealName).empty() || Trimmed(Server).empty() || nicks.empty()) {
        if (error)
            *error = MissingFields;
        return false;
    }
    Nicknames = nicks;

    const std::string server = Trimmed(Server);
    // "irc.example.net:6697,7000" gives host "irc.example.net", ports "6697,7000" and port "6697";
    // with no colon the port is "6667".
    const size_t colon = server.find(':');
    const std::string host = server.substr(0, colon);
    const std::string ports = colon == std::string::npos ? std::string() : server.substr(colon + 1);
    std::string port = Trimmed(ports.substr(0, ports.find(',')));
    if (port.empty())
        port = "6667";

    // The window is named after the server typed: the network picked in the list counts only
    // while the server is one of its entries.
    bool listed = false;
    // A host not in the current list renames the network after the host, whatever network was
    // picked.
    for (const std::string& entry : Servers)
        listed = listed || SameTextAscii(ServerEntryHost(entry), host);
    if (!listed)
        Network = GetNetwork(host);

    TIniFile ini = IniOpen(Profile);
    ini.WriteBool("Main", "ShowDialog", ShowOnStartup);
    ini.WriteBool("Main", "AutoConnect", ConnectNow);
    ini.WriteBool("Main", "mi", Invisible);
    ini.WriteBool("Main", "ms", ServerMessages);
    ini.WriteBool("Main", "mw", Wallops);
    ini.WriteString("Main", "Email", Email);
    ini.WriteString("Main", "Pass", StoredPassword(Password));
    ini.WriteString("Main", "RealName", RealName);
    ini.WriteString("Main", "Network", Network);
    // Host and the first port are stored apart and joined by Load, so further ports of the typed
    // text are not kept in the profile.
    ini.WriteString("Main", "Server", host);
    ini.WriteString("Main", "Port", port);
    ini.WriteBool("Main", "SSL", UseTLS);
    ini.WriteList("Main", "Nick", nicks);
    IniCommit(ini);
    SetConfiguredProfile(Profile);

    // The result is reset first, so nothing from an earlier Connect carries over.
    FResult = TServerSetup();
    FResult.Profile = Profile;
    FResult.Port = FirstPort(ports);
    FResult.ExtraPorts = ports;
    FResult.PortList = Servers;
    FResult.ConnectNow = ConnectNow;
    FResult.Password = Password;
    FResult.Email = Email;
    FResult.UserName = RealName;
    // A single nickname leaves AltNick empty; nicks[0] exists because an empty list returned
    // earlier.
    FResult.AltNick = nicks.size() > 1 ? nicks[1] : std::string();
    FResult.Nick = nicks[0];
    FResult.Host = host;
    FResult.Network = Network;
    FResult.UseTLS = UseTLS;
    FResult.UserModes = UserModes();
    return true;
}

bool TNewConnection::LoadProfile(const std::string& file)
{
    // Anything that is not a regular file leaves Profile and the fields unchanged.
    if (!QFileInfo(QString::fromStdString(file)).isFile())
        return false;
    Profile = file;
    SetConfiguredProfile(Profile);
    Load();
    return true;
}

bool TNewConnection::SaveProfileAs(const std::string& file)
{
    const QString target = QString::fromStdString(file);
    const QString source = QString::fromStdString(Profile);
    // Saving onto the same file, compared by absolute path, only rebinds. An existing target is
    // removed first, because QFile::copy does not overwrite.
    if (QFileInfo(target).absoluteFilePath() != QFileInfo(source).absoluteFilePath()) {
        if (QFile::exists(target) && !QFile::remove(target))
            return false;
        if (QFile::exists(source)) {
            if (!QFile::copy(source, target))
                return false;
        } else {
            // Nothing stored yet: the new profile starts empty, like the old one.
            QFile empty(target);
            if (!empty.open(QIODevice::WriteOnly))
                return false;
        }
    }
    // The fields are not reloaded; the ones in memory are written to the new file at the next
    // Connect.
    Profile = file;
    SetConfiguredProfile(Profile);
    return true;
}

bool TNewConnection::LoadProfileDialog()
{
    TFileQuery query{"Load profile", ProfileFilter, "npf", FolderOf(Profile), {}};
    std::optional<std::string> file = Dialogs().OpenFileName(query);
    // A cancelled dialog gives no file and so false.
    return file && LoadProfile(*file);
}

bool TNewConnection::SaveProfileDialog()
{
    TFileQuery query{"Save profile", ProfileFilter, "npf", FolderOf(Profile), {}};
    std::optional<std::string> file = Dialogs().SaveFileName(query);
    return file && SaveProfileAs(*file);
}
