/*
 * Checks how the program picks and fills its data folders, which profile is active, and how server
 * lists, notify lists, window placements, fonts, launch files and the auto-connect list are read
 * and written. Each test creates a TTempHome that serves as the program folder and offers Write,
 * Read, Exists and File helpers. The folder functions run in the program's order: InitDataFolders,
 * then CreateDefaultFolders or StoreDataFolders. Stored values are checked afterwards through
 * IniRead, so a test sees what reached the disk as well as the in-memory paths.
 */
#include "session/StartupFiles.h"
#include "settings/DataFolders.h"
#include "settings/FontSetting.h"
#include "settings/Ini.h"
#include "settings/ServerList.h"
#include "settings/WindowPlacement.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(ProgramFolder, ResolvesHomeThenEnvironmentThenPortableThenConfig)
{
    TTempHome portable;
    portable.Write("nimbal.ini", "[Main]\n");
    QTemporaryDir bare;
    const std::string bareDir = bare.path().toStdString();
    const std::string p = portable.Path();
    // The first non-empty folder wins and gets a trailing slash, so /opt/a beats /opt/b.
    EXPECT_EQ(ResolveAppPath("/opt/a", "/opt/b", p, "/cfg"), "/opt/a/");
    EXPECT_EQ(ResolveAppPath("", "/opt/b", p, "/cfg"), "/opt/b/");
    // With both empty, a folder that holds nimbal.ini is taken, and p comes back unchanged.
    EXPECT_EQ(ResolveAppPath("", "", p, "/cfg"), p);
    // bareDir has no nimbal.ini, so a nimbal folder under the config folder is used.
    EXPECT_EQ(ResolveAppPath("", "", bareDir, "/cfg"), "/cfg/nimbal/");
}

TEST(DataFolders, FirstStartInAnEmptyFolderCreatesTheFoldersAndStoresThemInTheProfile)
{
    TTempHome home;
    std::string error;
    // The error text is printed only if the call fails.
    ASSERT_TRUE(InitDataFolders(&error)) << error;
    // After both calls the five folders, Servers.ini and the shipped menu and alias files exist,
    // but no profile has been written yet.
    CreateDefaultFolders();
    for (const char* folder : {"Logs", "Sounds", "Downloads", "Uploads", "Plugins"})
        EXPECT_TRUE(QDir(QString::fromStdString(home.File(folder))).exists()) << folder;
    // The upload folder is what the file server shares: never the program folder itself.
    EXPECT_EQ(SendPath(), home.File("Uploads/"));
    EXPECT_TRUE(home.Exists("Servers.ini"));
    // A new folder gets its menus and short commands.
    for (const char* shipped : {"Aliases.naf", "nicklist.pop", "channel.pop", "message.pop", "server.pop"})
        EXPECT_FALSE(home.Read(shipped).empty()) << shipped;
    EXPECT_FALSE(home.Exists("default.npf"));
    EXPECT_EQ(LogPath(), home.File("Logs/"));

    // The profile is written only at this point, holding the resolved folders.
    StoreDataFolders();
    ASSERT_TRUE(home.Exists("default.npf"));
    const std::string profile = home.File("default.npf");
    EXPECT_EQ(IniRead(profile, "Logs", "LogPath", ""), home.File("Logs/"));
    EXPECT_EQ(IniRead(profile, "Media", "SoundPath", ""), home.File("Sounds/"));
    // Only checked for being set, since no particular path is required.
    EXPECT_FALSE(IniRead(profile, "DCC", "Folder", "").empty());
    EXPECT_FALSE(IniRead(profile, "DCC", "Upload", "").empty());
}

TEST(DataFolders, ConfiguredFoldersAreUsedOrReplaced)
{
    TTempHome home;
    QTemporaryDir logs, sounds;
    // LogPath points at a folder that does not exist yet, SoundPath at an existing one, and Upload
    // at a folder missing from home.
    home.Write("mine.npf", "[Logs]\nLogPath=" + logs.path().toStdString() + "/new\n[Media]\nSoundPath=" +
                               sounds.path().toStdString() + "\n[DCC]\nUpload=" + home.File("nowhere") + "\n");
    // nimbal.ini names mine.npf, so folders are read from it and stored back into it.
    home.Write("nimbal.ini", "[Main]\nProfile=mine.npf\n");
    ASSERT_TRUE(InitDataFolders());
    EXPECT_EQ(LogPath(), logs.path().toStdString() + "/new/"); // the log folder is created where configured
    EXPECT_TRUE(QDir(logs.path() + QStringLiteral("/new")).exists());
    EXPECT_EQ(SoundPath(), sounds.path().toStdString() + "/");
    // The missing upload folder is replaced instead of being created.
    EXPECT_NE(SendPath(), home.File("nowhere/")); // a missing upload folder is not used
    StoreDataFolders();
    EXPECT_EQ(IniRead("mine.npf", "Media", "SoundPath", ""), sounds.path().toStdString() + "/");
}

TEST(DataFolders, AnUploadFolderStoredAsTheProgramFolderBecomesTheUploadsFolder)
{
    TTempHome home;
    // What an earlier default wrote into every profile.
    home.Write("default.npf", "[DCC]\nUpload=" + home.Path() + "\n");
    // An existing, empty nicklist.pop marks the folder as already set up.
    home.Write("nicklist.pop", "");
    ASSERT_TRUE(InitDataFolders());
    // An existing folder keeps its (here emptied) menus and gets no alias file it did not have.
    EXPECT_EQ(home.Read("nicklist.pop"), "");
    EXPECT_FALSE(home.Exists("Aliases.naf"));
    // The Uploads folder is created and replaces the stored program folder, and StoreDataFolders
    // writes it back to the profile.
    EXPECT_EQ(SendPath(), home.File("Uploads/"));
    EXPECT_TRUE(QDir(QString::fromStdString(home.File("Uploads"))).exists());
    StoreDataFolders();
    EXPECT_EQ(IniRead(home.File("default.npf"), "DCC", "Upload", ""), home.File("Uploads/"));
}

TEST(DataFolders, AnUncreatableProgramFolderSaysSo)
{
    TTempHome home;
    // A regular file named file blocks creating any folder beneath it.
    home.Write("file", "x");
    SetAppPath(home.File("file/app"));
    std::string error;
    EXPECT_FALSE(InitDataFolders(&error));
    // The message carries the folder path with its trailing slash.
    EXPECT_EQ(error, home.File("file/app/") + " cannot be created!");
}

TEST(ActiveProfile, BareNameIsTakenInTheProgramFolderAndTheMainWindowCanAnswer)
{
    TTempHome home;
    // With no nimbal.ini the default profile name is taken in the program folder.
    EXPECT_EQ(ActiveProfile(), home.File("default.npf"));
    home.Write("nimbal.ini", "[Main]\nProfile=mine.npf\n");
    EXPECT_EQ(ActiveProfile(), home.File("mine.npf"));
    // A hook that returns a path overrides the setting, and one that returns an empty optional
    // falls back to nimbal.ini.
    SetActiveProfileHook([] { return std::optional<std::string>("/srv/other.npf"); });
    EXPECT_EQ(ActiveProfile(), "/srv/other.npf");
    SetActiveProfileHook([] { return std::optional<std::string>(); });
    EXPECT_EQ(ActiveProfile(), home.File("mine.npf"));
    // Clearing the hook leaves later tests reading the profile from settings.
    SetActiveProfileHook(nullptr);
}

TEST(ServerList, GetNetworkMatchesHostsWithoutCaseAndTheLastListedNetworkWins)
{
    TTempHome home;
    home.Write("Servers.ini", "[Networks]\nCount=3\n1=First\n2=Second\n3=Third\n"
                              "[First]\nCount=1\n1=irc.shared.net:6667\n"
                              "[Second]\nCount=2\n1=other.net:6667\n2=IRC.Shared.NET:6660-6669,7000\n"
                              "[Third]\nCount=1\n1=third.net\n");
    // irc.shared.net is listed by First and again by Second, in other case and with ports; the
    // later network is returned.
    EXPECT_EQ(GetNetwork("irc.shared.net"), "Second");
    EXPECT_EQ(GetNetwork("third.net"), "Third");
    // A host found in no network comes back as itself; only an empty host returns the given
    // default.
    EXPECT_EQ(GetNetwork("unknown.org", "Held"), "unknown.org");
    EXPECT_EQ(GetNetwork("", "Held"), "Held");
}

TEST(ServerList, ImportsOtherFormatsWithoutDuplicates)
{
    TTempHome home;
    home.Write("Servers.ini", "[Networks]\nCount=1\n1=Libera\n[Libera]\nCount=1\n1=irc.libera.chat:6697\n");
    // Each entry runs a description, SERVER:host:port and GROUP:network together; n3 is empty.
    home.Write("other.ini", "[Servers]\nn0=Random serverSERVER:irc.libera.chat:6697GROUP:libera\n"
                            "n1=EU, ParisSERVER:irc.example.fr:6667GROUP:ExampleNet\n"
                            "n2=SERVER:irc2.example.fr:6667GROUP:ExampleNet\nn3=\nn4=SERVER:late:1GROUP:Late\n");
    // Two servers are added: irc.libera.chat is already listed, and n4, after the empty n3, never
    // arrives.
    EXPECT_EQ(ImportServerList(home.File("other.ini")), 2);
    EXPECT_EQ(IniRead("Servers.ini", "Networks", "Count", ""), "2");
    EXPECT_EQ(IniRead("Servers.ini", "Networks", "2", ""), "ExampleNet");
    // Libera keeps its single entry, without a duplicate.
    EXPECT_EQ(IniRead("Servers.ini", "Libera", "Count", ""), "1");
    // irc2 becomes ExampleNet's second server, filed under the group its line names.
    EXPECT_EQ(IniRead("Servers.ini", "ExampleNet", "2", ""), "irc2.example.fr:6667");
}

TEST(ServerList, NotifyImportReadsEachKeySchemeAndStopsAtTheFirstEmptyEntry)
{
    TTempHome home;
    struct TCase
    {
        const char* Notify;
        std::vector<std::string> Expected;
    } cases[] = {
        {"noCount=2\nno1=?amy\nno2=bob\n", {"amy", "bob"}},
        {"Count=3\n1=amy\n2=\n3=carl\n", {"amy"}},
        {"n0=amy\nn1=zed\nn2=\nn3=never\n", {"amy", "zed"}},
    };
    // Three key schemes are read: noCount with noN keys and a leading ? dropped, Count with
    // numbered keys, and n0, n1 with no count. Each stops at the first empty value, even when
    // Count says more.
    for (const TCase& c : cases) {
        home.Write("p.npf", std::string("[Notify]\n") + c.Notify);
        // The list already holds zed, and the expected list is built without a second zed, so the
        // import adds no duplicate.
        std::vector<std::string> list{"zed"};
        ImportNotifyList(home.File("p.npf"), list);
        std::vector<std::string> expected{"zed"};
        for (const std::string& n : c.Expected)
            if (n != "zed")
                expected.push_back(n);
        EXPECT_EQ(list, expected) << c.Notify;
    }
}

TEST(WindowPlacement, AMaximisedWindowKeepsItsNormalRectangle)
{
    TTempHome home;
    const std::string winpos = home.File("WinPos.ini");
    // The section name is the caption's first word, #nimbal.
    TWindowPlacement chan{TWindowPlacement::wkOther, "#nimbal [+nt] topic", 10, 20, 300, 200,
                          TWindowPlacement::wsNormal};
    SaveWindowPlacement(chan, winpos);
    // Saved maximised at 0,0 and wider: the file keeps the normal rectangle from the first save,
    // and only the state changes.
    chan.State = TWindowPlacement::wsMaximized;
    chan.X = chan.Y = 0;
    chan.W = 1900;
    SaveWindowPlacement(chan, winpos);
    EXPECT_EQ(home.Read("WinPos.ini"), "[#nimbal]\nWS=2\nX=10\nY=20\nW=300\nH=200\n");

    TWindowPlacement restored{TWindowPlacement::wkOther, "#nimbal", 1, 1, 1, 1, TWindowPlacement::wsNormal};
    // Restoring brings back the normal rectangle together with the maximised state.
    RestoreWindowPlacement(restored, winpos);
    EXPECT_EQ(restored.X, 10);
    EXPECT_EQ(restored.W, 300);
    EXPECT_EQ(restored.State, TWindowPlacement::wsMaximized);

    // Nothing changes while the active child is maximised.
    TWindowPlacement untouched{TWindowPlacement::wkOther, "#nimbal", 1, 1, 1, 1, TWindowPlacement::wsNormal};
    RestoreWindowPlacement(untouched, winpos, true);
    EXPECT_EQ(untouched.X, 1);

    // A stored -1 is reset to 2 and the window shown normal; a missing WS keeps the state.
    home.Write("WinPos.ini", "[ServerForm]\nWS=-1\n[Query]\nX=5\n");
    // A server window reads the ServerForm section, whatever its caption.
    TWindowPlacement server{TWindowPlacement::wkServer, "Status", 0, 0, 0, 0, TWindowPlacement::wsMinimized};
    RestoreWindowPlacement(server, winpos);
    EXPECT_EQ(server.State, TWindowPlacement::wsNormal);
    EXPECT_EQ(IniRead(winpos, "ServerForm", "WS", ""), "2");
    TWindowPlacement query{TWindowPlacement::wkOther, "Query", 0, 0, 0, 0, TWindowPlacement::wsMinimized};
    RestoreWindowPlacement(query, winpos);
    // Query has no WS key, so the minimised state is kept while X is still read.
    EXPECT_EQ(query.State, TWindowPlacement::wsMinimized);
    EXPECT_EQ(query.X, 5);
}

TEST(FontSetting, RoundTripsAndReadsMissingKeysAsTheCurrentValues)
{
    TTempHome home;
    const std::string profile = home.File("default.npf");
    TFontDesc font{"DejaVu Sans Mono", 1, 0x00FF00, 11, TFontDesc::fsBold | TFontDesc::fsItalic};
    // Written under Channel and read back equal, every field included.
    WriteFontSetting(font, profile, "Channel");
    TFontDesc read;
    ReadFontSetting(read, profile, "Channel");
    EXPECT_EQ(read, font);
    TFontDesc untouched;
    // Query was never written, so a default TFontDesc stays as it was.
    ReadFontSetting(untouched, profile, "Query");
    EXPECT_EQ(untouched, TFontDesc());
}

// An INI-style launch file means what its writer meant; anything else is said, never silence.
TEST(StartupFiles, LaunchFileLinesAreReadAsMeantOrNamed)
{
    TTempHome home;
    const struct
    {
        const char* Text;
        const char* Server;
        const char* Port;
        const char* Channel;
    } readable[] = {
        {"SERVER irc.example.org\nPORT 6697\nCHANNEL #x\n", "irc.example.org", "6697", "#x"},
        {"SERVER = irc.example.org\r\nPORT = 6697\r\nCHANNEL = x\r\n", "irc.example.org", "6697", "#x"},
        {"[Launch]\n; my bot\nServer: irc.example.org \n  port=7000\n", "irc.example.org", "7000", ""},
        {"SERVER=irc.example.org\n", "irc.example.org", "", ""},
    };
    // Keys may be followed by a space, = or :, in any case, with CRLF endings, a section header, a
    // ; comment and surrounding spaces; a channel without # gets one.
    for (const auto& c : readable) {
        home.Write("go.nil", c.Text);
        std::vector<std::string> problems;
        auto launch = ReadLaunchFile(home.File("go.nil"), &problems);
        ASSERT_TRUE(launch) << c.Text;
        EXPECT_EQ(launch->Server, c.Server) << c.Text;
        EXPECT_EQ(launch->Port, c.Port) << c.Text;
        EXPECT_EQ(launch->Channel, c.Channel) << c.Text;
        // Readable files leave the problems list empty.
        EXPECT_TRUE(problems.empty()) << c.Text << ::testing::PrintToString(problems);
    }

    const std::string file = home.File("go.nil");
    const struct
    {
        const char* Name;
        const char* Text; // nullptr: no file of that name
        std::vector<std::string> Problems;
    } refused[] = {
        {"missing.nil", nullptr, {"Launch file " + home.File("missing.nil") + ": not found"}},
        {"go.nil",
         "HOST irc.example.org\n",
         {"Launch file " + file +
              ": line 1 \"HOST irc.example.org\" is not understood (lines are SERVER host, PORT number, CHANNEL "
              "#name, TITLE text)",
          "Launch file " + file + ": names no server (write a line such as SERVER irc.example.net)"}},
        {"go.nil", "", {"Launch file " + file + ": names no server (write a line such as SERVER irc.example.net)"}},
    };
    // Each refused file yields no launch and exactly the listed problems, in order. An unknown
    // line is reported, but a missing SERVER line is what refuses the file.
    for (const auto& c : refused) {
        if (c.Text)
            home.Write(c.Name, c.Text);
        std::vector<std::string> problems;
        EXPECT_FALSE(ReadLaunchFile(home.File(c.Name), &problems)) << c.Name;
        EXPECT_EQ(problems, c.Problems);
    }
    std::vector<std::string> problems;
    // A folder given as the launch file is refused as not a file.
    EXPECT_FALSE(ReadLaunchFile(home.Path(), &problems));
    EXPECT_EQ(problems, (std::vector<std::string>{"Launch file " + home.Path() + ": is not a file"}));
}

TEST(StartupFiles, LaunchFileAndAutoConnectList)
{
    TTempHome home;
    // IGNORED x is not understood, yet with a SERVER line the file still yields a launch.
    home.Write("go.nil", "TITLE My chat\r\nSERVER=irc.example.org\r\nPORT 6697\r\nCHANNEL=nimbal\r\nIGNORED x\r\n");
    auto launch = ReadLaunchFile(home.File("go.nil"));
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->Title, "My chat");
    EXPECT_EQ(launch->Server, "irc.example.org");
    EXPECT_EQ(launch->Port, "6697");
    // CHANNEL=nimbal gains a leading #.
    EXPECT_EQ(launch->Channel, "#nimbal");
    EXPECT_FALSE(ReadLaunchFile(home.File("missing.nil")));

    // Before any list has been written, none is read.
    EXPECT_FALSE(ReadAutoConnList());
    home.Write("work.npf", "");
    // gone.npf does not exist, and when the list is read back its place holds ActiveProfile().
    WriteAutoConnList({home.File("work.npf"), home.File("gone.npf")});
    auto profiles = ReadAutoConnList();
    ASSERT_TRUE(profiles);
    EXPECT_EQ(*profiles, (std::vector<std::string>{home.File("work.npf"), ActiveProfile()}));
}
