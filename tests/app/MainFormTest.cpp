/*
 * Drives TMainForm through its window-host duties with a temporary home folder, scripted dialogs
 * and a scripted platform. The tests check tabs, the window and notify trees, activity blinking,
 * the start-up connection paths, link handling, function keys, arrangement, closing and error
 * reporting. Each test builds its own main form, and the ini and profile files the form writes are
 * read back from the fixture's home folder. Trees are compared through Dump, which flattens node
 * text into one bracketed string, and signals through QSignalSpy.
 */
#include "app/MainForm.h"
#include "dcc/FileServerForm.h"
#include "session/NewConnection.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/TempHome.h"
#include "text/TextMarkup.h"
#include "windows/NimbalForm.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

namespace {

// Builds a minimal setup whose network name becomes the server window's caption; the host has a
// default so a test only has to name the network.
TServerSetup ServerSetup(const std::string& network, const std::string& host = "irc.example.net")
{
    TServerSetup s;
    s.Network = network;
    s.Host = host;
    s.Nick = "zed";
    return s;
}

// "text" of a tree node and its children, e.g. "Net[Channels[#a] Queries[] DCCs[]]".
std::string Dump(const TTreeNode& node)
{
    // A node without children prints as its bare text, so an empty folder reads "Queries"; the
    // root's text is empty, which is why whole-tree dumps start with "[".
    std::string s = node.Text;
    if (!node.Children.empty()) {
        s += "[";
        for (size_t i = 0; i < node.Children.size(); ++i)
            s += (i ? " " : "") + Dump(*node.Children[i]);
        s += "]";
    }
    return s;
}

// Collects captions in tab order so a whole tab bar can be compared as one vector.
std::vector<std::string> TabCaptions(const TMainForm& main)
{
    std::vector<std::string> captions;
    for (const TTabButton& t : main.Tabs())
        captions.push_back(t.Caption);
    return captions;
}

// Fresh home, dialog script and platform script per test; as fixture members they outlive the main
// form built inside the test body.
struct TMainFormTest : ::testing::Test
{
    TTempHome Home;
    TScriptedDialogs Dialogs;
    TScriptedPlatform Platform;
};

} // namespace

TEST_F(TMainFormTest, KeepsTabsTreeAndActivityInStepWithTheWindows)
{
    TMainForm main;
    main.Create();
    TServerForm* a = main.OpenServerWindow(ServerSetup("Alpha"));
    TServerForm* b = main.OpenServerWindow(ServerSetup("Beta"));
    // Server windows are tagged in the order they were opened, starting at 0.
    EXPECT_EQ(a->Tag, 0);
    EXPECT_EQ(b->Tag, 1);
    EXPECT_EQ(a->Caption(), "Alpha");

    auto* chan = new TNimbalForm(&main, TNimbalForm::tkChannel, a, a, a);
    chan->WindowName = "#help";
    main.AddWindow(chan, "#help", TNimbalForm::tkChannel);
    auto* query = new TNimbalForm(&main, TNimbalForm::tkQuery, b, b, b);
    main.AddWindow(query, "kim", TNimbalForm::tkQuery);
    // OpenDCCChatWindow both creates and registers the chat, captioned "DCC-" followed by the
    // nick.
    TNimbalForm* chat = main.OpenDCCChatWindow(b, "Rob");

    // Tabs follow the order windows were added, whatever server they belong to.
    EXPECT_EQ(TabCaptions(main), (std::vector<std::string>{"Alpha", "Beta", "#help", "kim", "DCC-Rob"}));
    EXPECT_EQ(main.Tabs()[2].Kind, 1);
    EXPECT_EQ(main.Tabs()[4].Kind, 3);
    EXPECT_TRUE(chan->Shown());
    // Each server gets Channels, Queries and DCCs folders; a window lands in its kind's folder
    // under the server it was made for, so kim and DCC-Rob sit under Beta.
    EXPECT_EQ(Dump(main.WindowTree()),
              "[Alpha[Channels[#help] Queries DCCs] Beta[Channels Queries[kim] DCCs[DCC-Rob]]]");
    // One notify node per server, with Online and Offline folders left empty until
    // RefreshNotifyTree fills them.
    EXPECT_EQ(Dump(main.NotifyTree()), "[Alpha[Online Offline] Beta[Online Offline]]");
    // Lookup ignores ASCII case; an unknown nick gives nullptr.
    EXPECT_EQ(main.FindDCCChat("rob"), chat);
    EXPECT_EQ(main.FindDCCChat("bob"), nullptr);

    // Renaming a server window changes its tab and its node in both trees at once.
    main.RenameWindow(b, "BetaNet");
    EXPECT_EQ(main.Tabs()[1].Caption, "BetaNet");
    EXPECT_EQ(main.NotifyTree().Children[1]->Text, "BetaNet");
    EXPECT_EQ(main.WindowTree().Children[1]->Text, "BetaNet");

    // Activation presses only the window's own tab and makes its server the active one.
    main.ActivateWindow(chan, true);
    // Activating a channel makes its owning server, a, the active server window.
    EXPECT_EQ(main.ActiveServerWindow(), a);
    for (const TTabButton& t : main.Tabs())
        EXPECT_EQ(t.Pressed, t.Window == chan) << t.Caption;

    // Text in a window that is not the active one makes its tab blink until it is activated.
    query->Output.AddFg(0, "hello");
    chan->Output.AddFg(0, "seen");
    // Only the query, which is not the active window, records activity from its new line.
    EXPECT_TRUE(query->Activity());
    EXPECT_FALSE(chan->Activity());
    std::set<int> images;
    // Two ticks show both blink phases: the query's tab at index 3 alternates between the alert
    // image and -1.
    for (int i = 0; i < 2; ++i) {
        main.BlinkTick();
        images.insert(main.TabImage(3));
    }
    EXPECT_EQ(images, (std::set<int>{TNimbalForm::AlertImage, -1}));
    // The channel's tab, without activity, keeps its steady image through the ticks.
    EXPECT_EQ(main.TabImage(2), 1);
    main.ActivateWindow(query, true);
    EXPECT_FALSE(query->Activity());
    // Activating the query clears its activity and its tab stops blinking.
    EXPECT_EQ(main.TabImage(3), 2);

    // The blink timer itself runs every 500 ms.
    query->SetActivity(true);
    // The spy exists before the wait, so a TabsChanged emission within five seconds shows the
    // timer fires on its own, without BlinkTick.
    QSignalSpy repaints(&main, &TMainForm::TabsChanged);
    EXPECT_TRUE(repaints.wait(5000));

    // A child leaves its folder; a server leaves with all its windows.
    delete chan;
    // Deleting the form directly is enough to take it out of Alpha's Channels folder.
    EXPECT_EQ(Dump(*main.WindowTree().Children[0]), "Alpha[Channels Queries DCCs]");
    // Closing Beta removes its tab, its query kim and its notify node.
    b->Close();
    EXPECT_EQ(TabCaptions(main), (std::vector<std::string>{"Alpha", "DCC-Rob"}));
    EXPECT_EQ(Dump(main.NotifyTree()), "[Alpha[Online Offline]]");
    // The chat outlives its server window and stays listed, under the other one's DCCs.
    EXPECT_EQ(Dump(main.WindowTree()), "[Alpha[Channels Queries DCCs[DCC-Rob]]]");
    // The active window was the query under Beta, so after Beta closes there is none.
    EXPECT_EQ(main.ActiveWindow(), nullptr);
    // Running the deferred deletions finishes Beta's teardown; the tabs must not change and the
    // chat is left without a server window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TabCaptions(main), (std::vector<std::string>{"Alpha", "DCC-Rob"}));
    EXPECT_EQ(chat->ServerWindow(), nullptr);
}

TEST_F(TMainFormTest, TheFileServerWindowIsListedUnderAServersDCCs)
{
    TMainForm main;
    main.Create();
    // Opened before any server window: a folder of its own until one comes.
    TFileServerForm* files = TFileServerForm::Open(&main);
    // ASSERT stops the test here if no window came back, since every later step uses it.
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(Dump(main.WindowTree()), "[DCCs[File Server]]");
    TServerForm* a = main.OpenServerWindow(ServerSetup("Alpha"));
    // The first server window takes over the file server from the serverless DCCs folder.
    EXPECT_EQ(Dump(main.WindowTree()), "[Alpha[Channels Queries DCCs[File Server]]]");
    TServerForm* b = main.OpenServerWindow(ServerSetup("Beta"));
    main.OpenDCCChatWindow(b, "Rob");
    // The chat goes under its own server, Beta; the file server stays with Alpha.
    EXPECT_EQ(Dump(main.WindowTree()),
              "[Alpha[Channels Queries DCCs[File Server]] Beta[Channels Queries DCCs[DCC-Rob]]]");

    // Its server window closes: the file server moves to the other one, found as before.
    main.ActivateWindow(b, true);
    // With Beta active, closing Alpha puts the file server in Beta's DCCs, after the chat already
    // there.
    a->Close();
    EXPECT_EQ(Dump(main.WindowTree()), "[Beta[Channels Queries DCCs[DCC-Rob File Server]]]");
    // RenameWindow works for the file server too and changes its tree text.
    main.RenameWindow(files, "Files");
    EXPECT_EQ(Dump(main.WindowTree()), "[Beta[Channels Queries DCCs[DCC-Rob Files]]]");
    // The last server window goes: the DCC windows stay listed, nothing is lost.
    b->Close();
    EXPECT_EQ(Dump(main.WindowTree()), "[DCCs[DCC-Rob Files]]");
    // RemoveWindow takes a DCC window out of the serverless DCCs folder as well.
    main.RemoveWindow(files);
    EXPECT_EQ(Dump(main.WindowTree()), "[DCCs[DCC-Rob]]");
}

TEST_F(TMainFormTest, NotifyTreeListsNicksUnderOnlineAndOffline)
{
    TMainForm main;
    // No Create() call here: opening a server window and refreshing its notify tree work without
    // it.
    TServerForm* s = main.OpenServerWindow(ServerSetup("Net"));
    // Each pair is a nick and whether it is online; nicks keep list order inside each folder, so
    // ann comes before cy.
    s->NotifyList = {{"ann", true}, {"bo", false}, {"cy", true}};
    main.RefreshNotifyTree(s);
    EXPECT_EQ(Dump(main.NotifyTree()), "[Net[Online[ann cy] Offline[bo]]]");
    // A refresh rebuilds both folders from the current list: ann and cy vanish and bo moves to
    // Online.
    s->NotifyList = {{"bo", true}};
    main.RefreshNotifyTree(s);
    EXPECT_EQ(Dump(main.NotifyTree()), "[Net[Online[bo] Offline]]");
    // Nick nodes carry the server window as Data, so an action on the tree can find its session.
    EXPECT_EQ(main.NotifyTree().Children[0]->Children[0]->Children[0]->Data, s);

    QSignalSpy sent(s, &TServerForm::LineSent);
    QSignalSpy commands(s, &TServerForm::CommandRequested);
    // The scripted input answers the prompt that the message action shows.
    Dialogs.Inputs = {std::string("are you there?")};
    // Message and whois send raw lines to the server; query goes through the command interpreter
    // as "/query bo".
    main.NotifyAction(s, "bo", TMainForm::naMsg);
    main.NotifyAction(s, "bo", TMainForm::naWhois);
    main.NotifyAction(s, "bo", TMainForm::naQuery);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0][0].toString(), "PRIVMSG bo :are you there?");
    EXPECT_EQ(sent[1][0].toString(), "WHOIS bo");
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0][0].toString(), "/query bo");
}

TEST_F(TMainFormTest, LaunchFileOpensOneConnectingServerWindow)
{
    Home.Write("default.npf", "[Main]\nNick1=ann\nNick2=ann_\nRealName=Ann\n");
    Home.Write("chat.nil", "TITLE My chat\r\nSERVER irc.example.org\r\nPORT 6669\r\nCHANNEL help\r\n");
    // The profile supplies the nicks, since the launch file names none.
    Home.Write("autoconn.ini", "default.npf\n"); // the launch file wins
    TMainForm main;
    main.Create();
    QSignalSpy title(&main, &TMainForm::TitleChanged);
    // FirstShow with a launch file opens exactly one server window and emits one title change,
    // carrying the file's TITLE.
    main.FirstShow(Home.File("chat.nil"));
    ASSERT_EQ(main.ServerWindows().size(), 1u);
    TServerForm* s = main.ServerWindows()[0];
    ASSERT_EQ(title.size(), 1);
    EXPECT_EQ(title[0][0].toString(), "My chat");
    EXPECT_EQ(s->Connection.Host, "irc.example.org");
    EXPECT_EQ(s->Connection.Port, 6669);
    // A CHANNEL without a prefix becomes "#help".
    EXPECT_EQ(s->Connection.Channel, "#help");
    EXPECT_EQ(s->Connection.Nick, "ann");
    EXPECT_EQ(s->Connection.AltNick, "ann_");
    // With no network given, the caption is the host.
    EXPECT_EQ(s->Caption(), "irc.example.org");
    EXPECT_TRUE(s->DisconnectEnabled); // the connection was started
    // The connecting lines use the local host name and address the scripted platform reports.
    EXPECT_EQ(s->Output.Lines().ToVector(), (std::vector<std::string>{"Connecting to irc.example.org on port 6669",
                                                           "Local host is testhost (192.0.2.1)"}));
    // A launch file leaves no new-connection dialog waiting.
    EXPECT_FALSE(main.DialogPending());
}

TEST_F(TMainFormTest, AutoconnOpensEveryListedProfileAndNoDialog)
{
    // The first port in Port is the one used and the rest become ExtraPorts; Autoconnect=1 starts
    // the connection at once.
    Home.Write("one.npf", "[Main]\nServer=one.example\nPort=6670,6671\nNetwork=One\nAutoconnect=1\nSSL=1\n");
    Home.Write("two.npf", "[Main]\nServer=two.example\nNetwork=Two\n[Fonts]\nApplication=Sans,11,0\n");
    // autoconn.ini lists profile paths one per line; the blank line between them is skipped.
    Home.Write("autoconn.ini", Home.File("one.npf") + "\n\n" + Home.File("two.npf") + "\n");
    TMainForm main;
    QSignalSpy font(&main, &TMainForm::ApplicationFontRequested);
    main.FirstShow("");
    auto servers = main.ServerWindows();
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0]->Connection.Host, "one.example");
    EXPECT_EQ(servers[0]->Connection.Port, 6670);
    EXPECT_EQ(servers[0]->Connection.ExtraPorts, "6671");
    EXPECT_TRUE(servers[0]->Connection.UseTLS);
    EXPECT_TRUE(servers[0]->DisconnectEnabled);
    EXPECT_EQ(servers[1]->Caption(), "Two");
    EXPECT_EQ(servers[1]->Profile, Home.File("two.npf"));
    // Without Autoconnect the second profile's window opens but does not connect.
    EXPECT_FALSE(servers[1]->DisconnectEnabled);
    // Only two.npf has a [Fonts] Application entry, so the font request fires once with its name
    // and size.
    ASSERT_EQ(font.size(), 1);
    EXPECT_EQ(font[0][0].toString(), "Sans");
    EXPECT_EQ(font[0][1].toInt(), 11);
    // The last opened profile is the one started next time.
    EXPECT_EQ(IniRead(Home.File("nimbal.ini"), "Main", "Profile", ""), Home.File("two.npf"));
    EXPECT_FALSE(main.DialogPending());
    EXPECT_TRUE(Dialogs.Log.empty());
}

TEST_F(TMainFormTest, WithoutStartFilesTheDialogOpensHalfASecondLaterAndConnects)
{
    // The callback fills the model as a user would and connects; the "host:port" text is split
    // into host 6697 and TLS stays on.
    Dialogs.OnNewConnection = [](TNewConnection& model) {
        model.Server = "irc.example.com:6697";
        model.Nicknames = {"zed"};
        model.UseTLS = true;
        return model.Connect();
    };
    TMainForm main;
    main.FirstShow("");
    // FirstShow returns with the dialog only pending, so no server window exists yet.
    EXPECT_TRUE(main.DialogPending());
    EXPECT_TRUE(main.ServerWindows().empty());
    // Waits for the delayed dialog to run and its connection to open a server window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.ServerWindows().empty(); }, 10000));
    TServerForm* s = main.ServerWindows()[0];
    EXPECT_EQ(s->Connection.Host, "irc.example.com");
    EXPECT_EQ(s->Connection.Port, 6697);
    EXPECT_TRUE(s->Connection.UseTLS);
    // The callback never sets user modes, yet the connection carries "+i".
    EXPECT_EQ(s->Connection.UserModes, "+i");

    // With "ShowDialog" off nothing is asked.
    IniWrite(Home.File("default.npf"), "Main", "ShowDialog", "0");
    TMainForm second;
    second.FirstShow("");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.DialogPending(); }, 10000));
    // The log still holds only the first form's dialog: the second form stopped pending without
    // asking.
    EXPECT_EQ(std::count(Dialogs.Log.begin(), Dialogs.Log.end(), "NewConnection"), 1);
}

TEST_F(TMainFormTest, LinksJoinChannelsAndOpenOnlyWebAddresses)
{
    TMainForm main;
    TServerForm* s = main.OpenServerWindow(ServerSetup("Net"));
    main.ActivateWindow(s, true);
    QSignalSpy sent(s, &TServerForm::LineSent);
    // A trailing ':' is dropped from a channel link before joining.
    main.OpenLink("#help:");
    // '&' channels are joined the same way as '#' ones.
    main.OpenLink("&local");
    main.OpenLink("#a,0"); // never more than the one channel (JOIN 0 would part them all)
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0][0].toString(), "JOIN #help");
    EXPECT_EQ(sent[1][0].toString(), "JOIN &local");
    EXPECT_EQ(sent[2][0].toString(), "JOIN #a");

    main.OpenLink("www.example.org/page");
    main.OpenLink("https://example.org/x");
    // A file: address is neither opened nor caught; the active server window says why, in its
    // second-to-last stored line.
    main.OpenLink("file:///usr/bin/xterm");
    EXPECT_EQ(Platform.Opened, (std::vector<std::string>{"http://www.example.org/page", "https://example.org/x"}));
    EXPECT_EQ(main.UrlCatcher.Urls(), (std::vector<std::string>{"http://www.example.org/page", "https://example.org/x"}));
    EXPECT_EQ(s->Output.Stored(s->Output.StoredCount() - 2).Text(),
              "Not opened: file:///usr/bin/xterm is not a web address");

    // Handler 2 keeps links out of the URL catcher.
    s->Settings.LinkHandler = 2;
    main.OpenLink("http://example.net/");
    EXPECT_EQ(main.UrlCatcher.Urls().size(), 2u);

    // Links shown in any window reach the catcher too.
    MarkLinks("shown at www.shown.example", 0);
    // MarkLinks catches the address as shown, without adding a scheme.
    EXPECT_EQ(main.UrlCatcher.Urls().back(), "www.shown.example");

    // Without a browser the user learns it where the link was clicked, and how to set one.
    Platform.OpenSucceeds = false;
    // With opening failing, the message goes to the server window's output and points to the Links
    // setting.
    main.OpenLink("https://example.org/nobrowser");
    const std::string said(s->Output.Stored(s->Output.StoredCount() - 1).Text());
    EXPECT_EQ(said, NoBrowserMessage("https://example.org/nobrowser"));
    EXPECT_NE(said.find("Links"), std::string::npos);
}

TEST_F(TMainFormTest, FunctionKeysRunTheirAliasesInTheActiveWindow)
{
    TMainForm main;
    // No server window means nowhere to run an alias, so the key is not handled.
    EXPECT_FALSE(main.FunctionKey(5, false, true, true)); // no server window yet
    TServerForm* s = main.OpenServerWindow(ServerSetup("Net"));
    main.ActivateWindow(s, true);
    QSignalSpy commands(s, &TServerForm::CommandRequested);
    QSignalSpy help(&main, &TMainForm::HelpRequested);
    // The three flags add A, C and S to the alias name in that order: (5, false, true, true) runs
    // /CSF5.
    EXPECT_TRUE(main.FunctionKey(2, false, false, false));
    EXPECT_TRUE(main.FunctionKey(5, false, true, true));
    EXPECT_TRUE(main.FunctionKey(12, true, true, true));
    // F1 without modifiers asks for help instead of running an alias, so only three commands are
    // seen.
    EXPECT_TRUE(main.FunctionKey(1, false, false, false));
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[0][0].toString(), "/F2");
    EXPECT_EQ(commands[1][0].toString(), "/CSF5");
    EXPECT_EQ(commands[2][0].toString(), "/ACSF12");
    EXPECT_EQ(help.size(), 1);
}

TEST_F(TMainFormTest, ArrangesByDefaultPositionOrAutomaticChoice)
{
    // With the default position active, new windows are placed at X=10, Y=20, 400 by 200.
    Home.Write("nimbal.ini", "[DefWindowPos]\nActive=1\nX=10\nY=20\nW=400\nH=200\n");
    TMainForm main;
    main.Create();
    QSignalSpy arrange(&main, &TMainForm::ArrangeRequested);
    main.OpenServerWindow(ServerSetup("Net"));
    ASSERT_EQ(arrange.size(), 1);
    EXPECT_EQ(arrange[0], (QList<QVariant>{TMainForm::arPlace, 10, 20, 400, 200}));
    TServerForm* s = main.ServerWindows()[0];
    auto* chan = new TNimbalForm(&main, TNimbalForm::tkChannel, s, s, s);
    main.AddWindow(chan, "#a", TNimbalForm::tkChannel);
    EXPECT_EQ(arrange.size(), 2); // a new child window is placed too
    // While the active child is maximised, ArrangeWindows emits nothing.
    main.ActiveChildMaximized = true;
    main.ArrangeWindows();
    EXPECT_EQ(arrange.size(), 2);

    main.ActiveChildMaximized = false;
    main.Layout.DefPosActive = false;
    // Cascade alone gives arCascade; with tile also on, tile wins, and both flags are written to
    // nimbal.ini's [Layout].
    main.SetAutoArrange(false, true);
    EXPECT_EQ(arrange.last()[0].toInt(), TMainForm::arCascade);
    main.SetAutoArrange(true, true);
    EXPECT_EQ(arrange.last()[0].toInt(), TMainForm::arTile);
    EXPECT_EQ(IniRead(Home.File("nimbal.ini"), "Layout", "AutoTile", ""), "1");
    EXPECT_EQ(IniRead(Home.File("nimbal.ini"), "Layout", "AutoCascade", ""), "0");
}

TEST_F(TMainFormTest, ClosingAsksOncePerDCCChatAndStoresTheLayout)
{
    // WarnOnClose makes closing ask once for each open DCC chat.
    Home.Write("default.npf", "[DCC]\nWarnOnClose=1\n");
    TMainForm main;
    main.Create();
    TServerForm* s = main.OpenServerWindow(ServerSetup("Net"));
    main.OpenDCCChatWindow(s, "ann");
    main.OpenDCCChatWindow(s, "bo");

    // Yes then No: the second chat's No refuses the close after two questions.
    Dialogs.Answers = {TDialogs::mrYes, TDialogs::mrNo};
    EXPECT_FALSE(main.CloseQuery());
    EXPECT_EQ(Dialogs.Log.size(), 2u);
    EXPECT_EQ(Dialogs.Log[0], "Ask: Are you sure? | DCC Chat windows are still open. Exiting Nimbal will close "
                              "them. Continue?");
    // Cancel on the first question refuses as well.
    Dialogs.Answers = {TDialogs::mrCancel};
    EXPECT_FALSE(main.CloseQuery());
    Dialogs.Answers = {TDialogs::mrYes, TDialogs::mrYes};
    // Yes for both chats lets the close go ahead.
    EXPECT_TRUE(main.CloseQuery());

    main.Layout.ToolBar = false;
    main.SetTabBarPosition(1);
    // Shutdown closes every window and stores the layout: toolbar and status bar in the profile,
    // the tab bar position in nimbal.ini's DockSites.
    main.Shutdown();
    EXPECT_TRUE(main.Windows().empty());
    EXPECT_TRUE(main.DCCChats().empty());
    EXPECT_EQ(IniRead(Home.File("default.npf"), "Layout", "Toolbar", ""), "0");
    EXPECT_EQ(IniRead(Home.File("default.npf"), "Layout", "Statusbar", ""), "1");
    EXPECT_EQ(IniRead(Home.File("nimbal.ini"), "DockSites", "TabBar", ""), "1");

    // A new form reads the stored layout back when created.
    TMainForm next;
    next.Create();
    EXPECT_FALSE(next.Layout.ToolBar);
    EXPECT_EQ(next.Layout.TabBar, 1);
}

TEST_F(TMainFormTest, ErrorsGoToTheActiveServerWindow)
{
    TMainForm main;
    main.ReportError("lost"); // no server window: dropped
    TServerForm* s = main.OpenServerWindow(ServerSetup("Net"));
    main.ActivateWindow(s, true);
    // Only "Access violation" and a following "-" line are stored; the integer-conversion message
    // shows nothing.
    main.ReportError("'' is not a valid integer value");
    main.ReportError("Access violation");
    ASSERT_EQ(s->Output.StoredCount(), 2u);
    EXPECT_EQ(s->Output.Stored(0).Glyph(), 13);
    EXPECT_EQ(s->Output.Stored(0).Text(), "Access violation");
    EXPECT_EQ(s->Output.Stored(1).Text(), "-");
}

TEST_F(TMainFormTest, OnlyANewProgramFolderOpensWindowsMaximisedAndTheChoiceIsKept)
{
    {
        TMainForm main;
        main.Create();
        EXPECT_TRUE(main.Layout.OpenMaximized);
    }
    EXPECT_EQ(IniRead(Home.File("nimbal.ini"), "Layout", "OpenMaximized", ""), "1");

    // A folder used before this setting existed keeps its floating windows.
    TTempHome used;
    // An existing profile marks this folder as used before the setting existed.
    used.Write("default.npf", "[Main]\nNick=old\n");
    TMainForm main;
    main.Create();
    EXPECT_FALSE(main.Layout.OpenMaximized);
    // The choice is written either way, so later starts keep it.
    EXPECT_EQ(IniRead(used.File("nimbal.ini"), "Layout", "OpenMaximized", ""), "0");
}
