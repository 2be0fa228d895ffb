/*
 * Tests the server window's user-facing services with TSessionHarness: the input line,
 * double-clicks and links in the output, host lookups, routing of script output, the server menu,
 * output settings and backgrounds from the profile, logging and buffer saving, and the server list
 * dialog. TScriptedDialogs supplies dialog answers and TScriptedPlatform records opened links.
 * Several tests aim connections at a local port that was just closed, so each attempt fails
 * without reaching a network.
 */
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/NewConnection.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "text/MessageFormats.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// True when any sent line starts with the prefix after lower-casing it, so the check ignores the
// case of command names the window chose.
bool SentLike(const TSessionHarness& h, const std::string& lowerPrefix)
{
    for (const std::string& s : h.Sent)
        if (LowerAscii(s).rfind(lowerPrefix, 0) == 0)
            return true;
    return false;
}

} // namespace

TEST(ServerServices, EnterInTheInputLineRunsEveryLineAndTabCompletesFromTheChannelList)
{
    TSessionHarness h;
    h.LogIn();
    h.Sent.clear();
    TInputLine& input = h.Server->Input;
    // Two lines in one text: Enter runs both as commands and stores each separately in the
    // history.
    input.SetText("/admin one\n/lusers two", 0);
    input.KeyUp(TInputLine::ikEnter, 0);
    EXPECT_TRUE(SentLike(h, "admin one"));
    EXPECT_TRUE(SentLike(h, "lusers two"));
    EXPECT_EQ(h.Server->InputHistory, (std::vector<std::string>{"/admin one", "/lusers two"}));
    EXPECT_EQ(input.Text(), "");

    for (const char* channel : {"#linux", "#Chat"})
        h.Server->ChannelList->AddRow({channel, "1", "", "", 1});
    // The cursor at 10 is the end of "/join #cha". Tab completes that word from the channel list
    // regardless of case, giving "#Chat".
    input.SetText("/join #cha", 10);
    input.KeyUp(TInputLine::ikTab, 0);
    EXPECT_EQ(input.Text(), "/join #Chat");
    // Up recalls the most recent history entry.
    input.KeyUp(TInputLine::ikUp, 0);
    EXPECT_EQ(input.Text(), "/lusers two");
}

TEST(ServerServices, DoubleClickRunsThePerformCommand)
{
    {
        TSessionHarness h;
        h.LogIn();
        h.Sent.clear();
        h.Server->Output.OnDblClick(&h.Server->Output);
        EXPECT_TRUE(SentLike(h, "lusers")); // the default
    }
    {
        // An empty Server entry in [Perform] means a double-click sends nothing.
        TSessionHarness h("[Perform]\nServer=\n");
        h.LogIn();
        h.Sent.clear();
        h.Server->Output.OnDblClick(&h.Server->Output);
        EXPECT_TRUE(h.Sent.empty());
    }
}

TEST(ServerServices, LinkClicks)
{
    TScriptedPlatform platform;
    TSessionHarness h;
    h.LogIn();
    h.Sent.clear();
    auto click = [&](const std::string& link) { h.Server->Output.OnLinkClick(&h.Server->Output, link); };

    // A file-server request, never evaluated.
    click("dcc://bob/$me.txt");
    // The link's path goes out to bob in a NOTICE carrying "!DCCSEND" and the file name. The wait
    // allows the send to happen later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return SentLike(h, "notice bob"); }, 15000)) << testing::PrintToString(h.Sent);
    ASSERT_FALSE(h.Sent.empty());
    EXPECT_NE(h.Sent.back().find("!DCCSEND $me.txt"), std::string::npos) << h.Sent.back();
    h.Sent.clear();
    // A dcc link without a file name sends nothing.
    click("dcc://bob");
    EXPECT_TRUE(h.Sent.empty());

    // A link without a scheme is handed to the platform to open.
    click("www.example.com");
    ASSERT_EQ(platform.Opened.size(), 1u);
    EXPECT_NE(platform.Opened[0].find("www.example.com"), std::string::npos);

    // A new server window with this window's identity, connecting at once. Port and channel
    // of the link are taken; nothing listens there, so the attempt just fails.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    // Closing the probe leaves a free port with no listener.
    probe.close();
    click("IRC://127.0.0.1:" + std::to_string(port) + "/nimbal");
    ASSERT_EQ(h.Main->ServerWindows().size(), 2u);
    TServerForm* opened = h.Main->ServerWindows()[1];
    EXPECT_EQ(opened->FSock->Host, "127.0.0.1");
    EXPECT_EQ(opened->FSock->Port, port);
    // The channel from the link is given a "#" prefix.
    EXPECT_EQ(opened->JoinAfterLogin, "#nimbal");
    EXPECT_EQ(opened->Profile, h.Server->Profile);
    EXPECT_EQ(opened->FSock->UserInfo.Nick, "me");
    EXPECT_EQ(opened->FSock->UserInfo.AltNick, "me_");
    EXPECT_EQ(opened->FSock->UserInfo.UserName, "Real Name");
    EXPECT_EQ(opened->FSock->UserInfo.Email, "user");
    bool announced = false;
    // Searches the new window's stored output for the announcement of the connection attempt.
    for (size_t i = 0; i < opened->Output.StoredCount(); ++i)
        announced |= opened->Output.Stored(i).Text() == "Connecting to 127.0.0.1 on port " + std::to_string(port);
    EXPECT_TRUE(announced);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened->ConnState() == 0; }, 60000));

    // Without a port in the link, the new window uses 6667. It is disconnected at once so the test
    // does not wait on a real network.
    click("irc://irc.example.net");
    ASSERT_EQ(h.Main->ServerWindows().size(), 3u);
    EXPECT_EQ(h.Main->ServerWindows()[2]->FSock->Port, 6667);
    h.Main->ServerWindows()[2]->FSock->Disconnect();
}

TEST(ServerServices, HostNameLookupsReportTheirResult)
{
    TSessionHarness h;
    h.Server->LookupHost("localhost", "zed");
    h.Server->LookupHost("127.0.0.1", "zed");
    h.Server->LookupHost("no-such-host.invalid", "");
    // True when a shown line starts with the prefix and has the given glyph; the waits below
    // expect 12 for results and 13 for a failed lookup.
    auto shown = [&](const std::string& prefix, int glyph) {
        for (const auto& s : h.Shown())
            if (s.Text.rfind(prefix, 0) == 0 && s.Glyph == glyph)
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("DNS Result: localhost = ", 12); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("DNS Result: 127.0.0.1 = ", 12); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown("DNS Result: Unable to resolve host \"no-such-host.invalid\"", 13); }, 60000));
    for (const auto& s : h.Shown()) {
        if (s.Text.rfind("DNS Result: localhost = ", 0) == 0) {
            // 24 is the length of "DNS Result: localhost = ", so the rest is the address, which
            // may be the IPv4 or the IPv6 loopback.
            EXPECT_TRUE(s.Text.substr(24) == "127.0.0.1" || s.Text.substr(24) == "::1") << s.Text;
        }
    }
}

TEST(ServerServices, ScriptOutputLines)
{
    TSessionHarness h;
    h.Main->ActivateWindow(h.Server, true);
    h.Server->ScriptOutputLine("to the server window");
    // When a word follows "a:", the line goes to the monitor with that first word dropped.
    // "a:alone" has no such word and is stored whole.
    h.Server->ScriptOutputLine("a:x for the active window");
    h.Server->ScriptOutputLine("a:alone");
    h.Server->ScriptErrorLine("it broke");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "to the server window"));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "it broke"));
    // The server window is active: "a:" lines go to the main window's panel.
    ASSERT_EQ(h.Main->ChannelMonitor.StoredCount(), 2u);
    EXPECT_EQ(h.Main->ChannelMonitor.Stored(0).Text(), "for the active window");
    EXPECT_EQ(h.Main->ChannelMonitor.Stored(1).Text(), "a:alone");
    EXPECT_FALSE(h.ExpectShown("", 0, clOutputFg, "for the active window"));

    // Without windows there is no monitor to show them: they go to the server window, and
    // channel messages are not copied anywhere else.
    h.Main->ChannelMonitorShown = false;
    h.Server->ScriptOutputLine("a:x seen without windows");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "seen without windows"));
    // After login, a channel message is shown in its channel, and the monitor still holds only its
    // 2 earlier lines.
    h.LogIn();
    h.Recv(":me!u@h JOIN :#here");
    h.Recv(":bob!b@h PRIVMSG #here :hello");
    EXPECT_TRUE(h.ExpectShown("#here", 0, clOutputFg, "<bob> hello"));
    EXPECT_EQ(h.Main->ChannelMonitor.StoredCount(), 2u);
}

TEST(ServerServices, ServerMenuFavoritesAndListButton)
{
    TSessionHarness h("[Favorites]\nCount=2\n1=#one\n2=#two\n");
    EXPECT_EQ(h.Server->Favorites(), (std::vector<std::string>{"#one", "#two"}));
    // FavoriteClick does nothing before login; after login, the favorite is joined.
    h.Server->FavoriteClick("#one"); // not connected: nothing
    h.LogIn();
    h.Sent.clear();
    h.Server->FavoriteClick("#two");
    EXPECT_TRUE(QTest::qWaitFor([&] { return SentLike(h, "join #two"); }, 10000));
    // Each server query is sent as its own command name.
    for (const char* query : {"ADMIN", "INFO", "LINKS", "TIME", "VERSION", "LUSERS"}) {
        h.Server->ServerQuery(query);
        EXPECT_TRUE(h.ExpectSent(query));
    }
    h.Server->RequestMotd();
    EXPECT_TRUE(h.Server->MotdRequested);
    EXPECT_TRUE(h.ExpectSent("MOTD"));
    h.Server->ListButtonClick();
    EXPECT_TRUE(h.ExpectSent("LIST"));
}

TEST(ServerServices, ChoosingAListedHostConnectsThere)
{
    TScriptedPlatform platform;
    TSessionHarness h;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    // As the shown line and FSock prove, the "&" is dropped from the host and only the first port
    // in the list is used.
    h.Server->ConnectToListed("127.0.&0.1:" + std::to_string(port) + ",7000");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Connecting to 127.0.0.1 on port " + std::to_string(port)));
    EXPECT_EQ(h.Server->FSock->Host, "127.0.0.1");
    EXPECT_EQ(h.Server->FSock->Port, port);
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 0; }, 60000));
}

TEST(ServerServices, OutputSettingsAndBackgroundFromTheProfile)
{
    TScriptedDialogs dialogs;
    TSessionHarness h("[Layout]\nServerBGImage=bg.bmp\nServerBGStyle=2\n[Colors]\nclHyperLink=255\n"
                      "[Fonts]\nStatusName=Courier New\nStatusSize=12\n");
    // Created before the picture existed: none.
    EXPECT_EQ(h.Server->Output.Background(), "");
    EXPECT_EQ(h.Server->Output.LinkColor(), 255u);
    EXPECT_EQ(h.Server->Output.Font().Name, "Courier New");
    EXPECT_EQ(h.Server->Output.Font().Size, 12);

    h.Home.Write("bg.bmp", "BM");
    // Loading again once the file exists picks it up, and style 2 from the profile shows it tiled.
    h.Server->Background.Load();
    EXPECT_EQ(h.Server->Output.Background(), h.Home.File("bg.bmp"));
    EXPECT_EQ(h.Server->Output.BackgroundStyle(), TTextScroller::bsTiled);

    // A new style applies at once and is written to the profile; None later clears the stored
    // image as well.
    h.Server->Background.SetStyle(1);
    EXPECT_EQ(h.Server->Output.BackgroundStyle(), TTextScroller::bsStretched);
    EXPECT_EQ(IniRead(h.Server->Profile, "Layout", "ServerBGStyle", ""), "1");
    h.Server->Background.None();
    EXPECT_EQ(h.Server->Output.Background(), "");
    EXPECT_EQ(IniRead(h.Server->Profile, "Layout", "ServerBGImage", "x"), "");

    h.Home.Write("other.bmp", "BM");
    dialogs.FileNames = {h.Home.File("other.bmp")};
    // A chosen image keeps the current style 1, and both the image and the style are stored.
    EXPECT_TRUE(h.Server->Background.SelectImage());
    EXPECT_EQ(h.Server->Output.Background(), h.Home.File("other.bmp"));
    EXPECT_EQ(h.Server->Background.Style(), 1);
    EXPECT_EQ(IniRead(h.Server->Profile, "Layout", "ServerBGImage", ""), h.Home.File("other.bmp"));
    EXPECT_EQ(IniRead(h.Server->Profile, "Layout", "ServerBGStyle", ""), "1");

    // The wallpaper is shown tiled and not stored.
    h.Server->Background.UseWallpaper("bg.bmp");
    EXPECT_EQ(h.Server->Output.Background(), h.Home.File("bg.bmp"));
    EXPECT_EQ(h.Server->Background.Style(), 2);
    EXPECT_EQ(IniRead(h.Server->Profile, "Layout", "ServerBGImage", ""), h.Home.File("other.bmp"));
}

TEST(ServerServices, LoggingItemsAndSaveBuffer)
{
    TScriptedDialogs dialogs;
    TSessionHarness h;
    h.LogIn();
    h.Server->StartLoggingClick();
    ASSERT_TRUE(h.Server->Log->Logging());
    EXPECT_TRUE(h.Server->Output.Logging);
    h.Server->StopLoggingClick();
    EXPECT_FALSE(h.Server->Log->Logging());

    // Two file names for two saves: the first is writable, the second lies in a folder that does
    // not exist.
    dialogs.FileNames = {h.Home.File("buffer.log"), h.Home.Path() + "no-such-folder/buffer.log"};
    h.Server->SaveBufferClick();
    // Saved lines end in CRLF.
    const std::string saved = h.Home.Read("buffer.log");
    EXPECT_NE(saved.find("You are now logged on as me\r\n"), std::string::npos);
    EXPECT_NE(saved.find("- hello\r\n"), std::string::npos);
    // A file that cannot be written is reported, nothing else happens.
    h.Server->SaveBufferClick();
    const std::vector<std::string> texts = h.ShownTexts();
    // The error is the second to last shown line.
    EXPECT_NE(texts[texts.size() - 2].find("Could not save the buffer to "), std::string::npos);
}

TEST(ServerServices, ServerListConnectsThisWindowWithTheDialogsChoice)
{
    TScriptedDialogs dialogs;
    TSessionHarness h;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const std::string server = "127.0.0.1:" + std::to_string(probe.serverPort());
    probe.close();
    // Fills the New Connection dialog as a user would and accepts it.
    dialogs.OnNewConnection = [&](TNewConnection& model) {
        model.Server = server;
        model.Nicknames = {"kim", "kim_"};
        model.RealName = "Kim";
        model.Email = "kim@example.com";
        model.UseTLS = false;
        return model.Connect();
    };
    h.Server->ServerListClick();
    EXPECT_EQ(h.Main->ServerWindows().size(), 1u); // this window, not a new one
    EXPECT_EQ(h.Server->FSock->Host, "127.0.0.1");
    EXPECT_EQ(h.Server->FSock->UserInfo.Nick, "kim");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, FormatText(TMessageFormat::ServerConnect, std::string("127.0.0.1"),
                                                           server.substr(10))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Server->ConnState() == 0; }, 60000));
}
