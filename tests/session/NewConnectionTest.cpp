/*
 * Tests TNewConnection, the model behind the new-connection dialog. Load reads a profile and
 * Servers.ini into public fields. SelectNetwork and ServerTyped keep the network, its server list
 * and the server text in step. Connect checks the required fields, writes the profile, records its
 * path in nimbal.ini and builds the TServerSetup returned by Result. TTempHome gives each test its
 * own directory, while TScriptedPlatform and TScriptedDialogs supply the login name and the file
 * dialog answers. The UserModeText and FirstPort helpers are checked alongside.
 */
#include "session/NewConnection.h"
#include "settings/Ini.h"
#include "settings/ServerList.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Networks are listed by Count and index. Each network section lists entries of a host with
// optional ports after ':', separated by commas, and an entry may have no port at all.
const char* kServers = "[Networks]\nCount=2\n1=Alpha\n2=Beta\n"
                       "[Alpha]\nCount=2\n1=a1.example:6667\n2=a2.example:6697,7000\n"
                       "[Beta]\nCount=1\n1=b.example\n";

} // namespace

TEST(NewConnection, OpensWithTheProfileAndTheServerList)
{
    TTempHome home;
    home.Write("Servers.ini", kServers);
    // The stored password is XorCrypt-ed and Load is expected to give it back plain. The test
    // expects mi=0 to give Invisible false and ms=1 to give ServerMessages true.
    home.Write("me.npf", "[Main]\nNetwork=Alpha\nServer=a2.example\nPort=6697\nPass=" + XorCrypt("secret") +
                             "\nNickCount=2\nNick1=ann\nNick2=ann_\nms=1\nmi=0\n");
    TNewConnection dlg(home.File("me.npf"));
    dlg.Load();
    EXPECT_EQ(dlg.Networks, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(dlg.Servers, (std::vector<std::string>{"a1.example:6667", "a2.example:6697,7000"}));
    // Server is built from the Server and Port keys, one port only, not from the list entry that
    // carries both ports.
    EXPECT_EQ(dlg.Server, "a2.example:6697");
    EXPECT_EQ(dlg.Password, "secret");
    EXPECT_EQ(dlg.Nicknames, (std::vector<std::string>{"ann", "ann_"}));
    // The profile has no real name, so a default is expected.
    EXPECT_EQ(dlg.RealName, "Nimbal IRC");
    EXPECT_FALSE(dlg.Invisible);
    EXPECT_TRUE(dlg.ServerMessages);
    EXPECT_TRUE(dlg.ShowOnStartup);
    EXPECT_FALSE(dlg.UseTLS); // a profile with its own server and no choice stays plain

    // Choosing another network replaces the server list and selects its first entry.
    dlg.SelectNetwork("Beta");
    EXPECT_EQ(dlg.Servers, (std::vector<std::string>{"b.example"}));
    EXPECT_EQ(dlg.Server, "b.example");

    // A fresh profile offers the default network over TLS and the user's login name as nicks.
    TScriptedPlatform platform;
    // With no profile file, the nicks are the login name and the login name with '_' added, and
    // Email also defaults to the login name.
    platform.Login = "kim";
    TNewConnection fresh(home.File("new.npf"));
    fresh.Load();
    EXPECT_EQ(fresh.Server, "irc.libera.chat:7000");
    EXPECT_TRUE(fresh.UseTLS);
    EXPECT_EQ(fresh.Nicknames, (std::vector<std::string>{"kim", "kim_"}));
    EXPECT_EQ(fresh.Email, "kim");
}

// The network follows the server typed: the network that lists the host, else the host itself,
// with that network's servers to choose from.
TEST(NewConnection, TheNetworkFollowsTheServerTyped)
{
    TTempHome home;
    home.Write("Servers.ini", kServers);
    home.Write("me.npf", "[Main]\nNetwork=Alpha\nServer=a1.example\nPort=6667\n");
    TNewConnection dlg(home.File("me.npf"));
    dlg.Load();
    // Each step gives the typed text, whether ServerTyped reports a network change, and the
    // network and list expected afterwards. A host matches a network's entry whatever its case and
    // surrounding spaces. An unlisted host becomes a network of its own with no servers. Text with
    // no host leaves the network as it was.
    struct
    {
        const char* Typed;
        bool Changes;
        const char* Network;
        std::vector<std::string> Servers;
    } steps[] = {
        {"a2.example:6697", false, "Alpha", {"a1.example:6667", "a2.example:6697,7000"}}, // one of Alpha's
        {"B.example", true, "Beta", {"b.example"}},
        {"b.example:7000", false, "Beta", {"b.example"}},
        {"irc.home.lan:6697", true, "irc.home.lan", {}},
        {" irc.home.lan ", false, "irc.home.lan", {}},
        {":6667", false, "irc.home.lan", {}}, // no host yet: the network stays
        {"a1.example", true, "Alpha", {"a1.example:6667", "a2.example:6697,7000"}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(dlg.ServerTyped(step.Typed), step.Changes) << step.Typed;
        EXPECT_EQ(dlg.Network, step.Network) << step.Typed;
        EXPECT_EQ(dlg.Servers, step.Servers) << step.Typed;
    }
    // What Connect stores is what the box showed.
    dlg.ServerTyped("irc.home.lan:6697");
    // Connect stores the typed host as the network name, and PortList is empty because that
    // network lists no servers.
    ASSERT_TRUE(dlg.Connect());
    EXPECT_EQ(IniRead(home.File("me.npf"), "Main", "Network", ""), "irc.home.lan");
    EXPECT_TRUE(dlg.Result().PortList.empty());
}

TEST(NewConnection, ConnectStoresTheFieldsAndHandsThemOn)
{
    TTempHome home;
    home.Write("Servers.ini", kServers);
    TNewConnection dlg(home.File("me.npf"));
    dlg.Load();
    dlg.SelectNetwork("Beta");
    // Empty and whitespace-only nicks are dropped. The two left are saved as NickCount=2 with
    // renumbered keys and become Nick and AltNick.
    dlg.Nicknames = {"", "ann", "  ", "", "bo", ""};
    dlg.Password = "pw";
    dlg.Wallops = true;
    dlg.Invisible = false;
    dlg.UseTLS = false;
    ASSERT_TRUE(dlg.Connect());

    auto ini = IniCached(home.File("me.npf"));
    EXPECT_EQ(ini->ReadString("Main", "Server", ""), "b.example");
    // The Beta entry has no port, so 6667 is stored.
    EXPECT_EQ(ini->ReadString("Main", "Port", ""), "6667"); // an entry without a port
    EXPECT_EQ(ini->ReadString("Main", "NickCount", ""), "2");
    EXPECT_EQ(ini->ReadString("Main", "Nick1", ""), "ann");
    EXPECT_EQ(ini->ReadString("Main", "Nick2", ""), "bo");
    EXPECT_EQ(ini->ReadString("Main", "Pass", ""), XorCrypt("pw"));
    EXPECT_EQ(ini->ReadString("Main", "Network", ""), "Beta");
    // Wallops on with Invisible off is stored as mw=1 and gives UserModes "+w".
    EXPECT_EQ(ini->ReadString("Main", "mw", ""), "1");
    EXPECT_EQ(ini->ReadString("Main", "SSL", ""), "0");
    // Connect records the profile path in nimbal.ini in the same home directory.
    EXPECT_EQ(IniRead(home.File("nimbal.ini"), "Main", "Profile", ""), home.File("me.npf"));

    const TServerSetup& r = dlg.Result();
    EXPECT_EQ(r.Host, "b.example");
    EXPECT_EQ(r.Port, 6667);
    EXPECT_EQ(r.Nick, "ann");
    EXPECT_EQ(r.AltNick, "bo");
    EXPECT_EQ(r.Password, "pw");
    EXPECT_EQ(r.UserModes, "+w");
    // PortList receives the chosen network's entries as listed.
    EXPECT_EQ(r.PortList, (std::vector<std::string>{"b.example"}));

    // Several ports: the first is used and stored, the whole text is handed on.
    dlg.Server = "a2.example:6697,7000";
    ASSERT_TRUE(dlg.Connect());
    EXPECT_EQ(dlg.Result().Port, 6697);
    EXPECT_EQ(dlg.Result().ExtraPorts, "6697,7000");
    EXPECT_EQ(IniRead(home.File("me.npf"), "Main", "Port", ""), "6697");

    // A reload shows what was stored.
    TNewConnection again(home.File("me.npf"));
    again.Load();
    EXPECT_EQ(again.Server, "a2.example:6697");
    EXPECT_EQ(again.Nicknames, (std::vector<std::string>{"ann", "bo"}));
    EXPECT_TRUE(again.Wallops);
}

TEST(NewConnection, RequiredFieldsAndUserModes)
{
    TTempHome home;
    // Each case breaks one required field on a freshly loaded profile. Connect must fail with the
    // same message and create no profile file, so the check runs before anything is stored.
    struct TCase
    {
        const char* Name;
        std::function<void(TNewConnection&)> Change;
    } cases[] = {
        {"no email", [](TNewConnection& d) { d.Email = " "; }},
        {"no real name", [](TNewConnection& d) { d.RealName.clear(); }},
        {"no server", [](TNewConnection& d) { d.Server.clear(); }},
        {"only blank nicks", [](TNewConnection& d) { d.Nicknames = {"", " "}; }},
    };
    for (const TCase& c : cases) {
        TNewConnection dlg(home.File("x.npf"));
        dlg.Load();
        c.Change(dlg);
        std::string error;
        EXPECT_FALSE(dlg.Connect(&error)) << c.Name;
        EXPECT_EQ(error, "Please fill in required fields (Nicknames, email, and real name)") << c.Name;
        EXPECT_FALSE(home.Exists("x.npf")) << c.Name;
    }

    // Mode letters come in the order i, s, w after a single '+'; with none set the text is empty.
    EXPECT_EQ(UserModeText(false, false, false), "");
    EXPECT_EQ(UserModeText(false, false, true), "+w");
    EXPECT_EQ(UserModeText(true, false, true), "+iw");
    EXPECT_EQ(UserModeText(true, true, true), "+isw");
    // Only the first comma-separated item counts. An empty, unusable or out-of-range first item
    // gives 6667 rather than trying the next item.
    EXPECT_EQ(FirstPort(""), 6667);
    EXPECT_EQ(FirstPort("x,7000"), 6667);
    EXPECT_EQ(FirstPort("99999"), 6667);
    EXPECT_EQ(FirstPort("7000,7001"), 7000);
    // A service name, as the system's services list has it.
    EXPECT_EQ(FirstPort("ircd"), 6667);
    // Service names are matched whatever their case.
    EXPECT_EQ(FirstPort("IRCS-U,7000"), 6697);
}

TEST(NewConnection, LoadAndSaveSwitchTheProfile)
{
    TTempHome home;
    home.Write("a.npf", "[Main]\nRealName=Anna\n");
    home.Write("b.npf", "[Main]\nRealName=Bert\n");
    TScriptedDialogs dialogs;
    TNewConnection dlg(home.File("a.npf"));
    dlg.Load();

    // The scripted dialog answers the next file dialog with this name. Loading switches Profile,
    // reloads the fields and records the new path in nimbal.ini.
    dialogs.FileNames = {home.File("b.npf")};
    ASSERT_TRUE(dlg.LoadProfileDialog());
    EXPECT_EQ(dlg.Profile, home.File("b.npf"));
    EXPECT_EQ(dlg.RealName, "Bert");
    EXPECT_EQ(IniRead(home.File("nimbal.ini"), "Main", "Profile", ""), home.File("b.npf"));

    dialogs.FileNames = {home.File("a.npf")}; // an existing file is replaced
    // Saving writes the current fields, loaded from b.npf, over a.npf, so both files end up equal.
    ASSERT_TRUE(dlg.SaveProfileDialog());
    EXPECT_EQ(home.Read("a.npf"), home.Read("b.npf"));
    EXPECT_EQ(dlg.Profile, home.File("a.npf"));
    EXPECT_EQ(IniRead(home.File("nimbal.ini"), "Main", "Profile", ""), home.File("a.npf"));

    // nullopt answers as a cancelled dialog: the load returns false and Profile is unchanged.
    dialogs.FileNames = {std::nullopt}; // cancelled
    EXPECT_FALSE(dlg.LoadProfileDialog());
    EXPECT_EQ(dlg.Profile, home.File("a.npf"));
}

// A first start connects with one click, to the server typed even when the network list still
// shows another network; a server of the chosen network keeps that network's name.
TEST(NewConnection, FirstStartConnectsToTheServerTyped)
{
    TTempHome home;
    home.Write("Servers.ini", kServers);
    TNewConnection dlg(home.File("default.npf"));
    dlg.Load();
    // A freshly created default profile starts with ConnectNow set.
    EXPECT_TRUE(dlg.ConnectNow);
    dlg.SelectNetwork("Alpha");
    struct TCase
    {
        const char* Server;
        const char* Network;
    } cases[] = {
        {"irc.elsewhere.example:6697", "irc.elsewhere.example"},
        {"A2.example:7000", "Alpha"},
        {"b.example:6667", "Beta"},
    };
    for (const TCase& c : cases) {
        dlg.SelectNetwork("Alpha");
        dlg.Server = c.Server;
        ASSERT_TRUE(dlg.Connect()) << c.Server;
        EXPECT_TRUE(dlg.Result().ConnectNow) << c.Server;
        EXPECT_EQ(dlg.Result().Network, c.Network) << c.Server;
        EXPECT_EQ(IniRead(home.File("default.npf"), "Main", "Network", ""), c.Network) << c.Server;
    }

    // Once the user has chosen, the choice stands.
    dlg.ConnectNow = false;
    ASSERT_TRUE(dlg.Connect());
    TNewConnection again(home.File("default.npf"));
    again.Load();
    // The cleared ConnectNow is stored and comes back on reload.
    EXPECT_FALSE(again.ConnectNow);
}
