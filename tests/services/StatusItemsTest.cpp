/*
 * Tests TStatusItems, the singleton that exposes values about the active window, and
 * ChannelListText, which joins channel names into one comma-separated text.
 */
#include "app/MainForm.h"
#include "services/StatusItems.h"
#include "session/ServerForm.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

// Entries containing a space, comma or quote are wrapped in quotes with inner quotes doubled, so
// #e"f becomes "#e""f". Other entries stay bare, and an empty list gives an empty text.
TEST(StatusItems, ChannelListQuotesEntriesThatWouldBreakTheList)
{
    struct TCase
    {
        std::vector<std::string> Channels;
        std::string Text;
    } cases[] = {
        {{}, ""},
        {{"#a", "#b"}, "#a,#b"},
        {{"#a b", "#c,d", "#e\"f", "&g"}, "\"#a b\",\"#c,d\",\"#e\"\"f\",&g"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ChannelListText(c.Channels), c.Text);
}

TEST(StatusItems, AnUnconnectedServerWindowReadsNotConnectedOnceActivated)
{
    TTempHome home;
    TScriptedDialogs dialogs;
    TScriptedPlatform platform;
    home.Write("default.npf", "[Main]\nShowDialog=0\n");
    TMainForm main;
    main.Create();
    TStatusItems& items = TStatusItems::Instance();
    EXPECT_FALSE(items.Value(TStatusItems::siExeName).empty());
    TServerSetup setup;
    setup.Profile = home.File("default.npf");
    setup.Host = "irc.example.net";
    setup.Nick = "zed";
    TServerForm* server = main.OpenServerWindow(setup);
    // The window-related values below are read only after this activation.
    main.ActivateWindow(server, true);
    // A window that never connected reads "0", and its channel list is empty.
    EXPECT_EQ(items.Value(TStatusItems::siConnected), "0");
    EXPECT_EQ(items.Value(TStatusItems::siProfile), home.File("default.npf"));
    EXPECT_EQ(items.Value(TStatusItems::siNickname), "zed");
    EXPECT_EQ(items.Value(TStatusItems::siChannels), "");
}
