/*
 * Checks the user buttons of the toolbar file (reading, adding, resetting to the default) and the
 * dock-state helpers: site mapping by stored host, hex encoding, and saving and loading a panel's
 * dock state in an ini.
 */
#include "app/DockState.h"
#include "app/ToolbarFile.h"
#include "settings/Ini.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST(ToolbarFile, UserButtonsAndTheirImages)
{
    TTempHome home;
    EXPECT_TRUE(ToolbarUsesDefault()); // no file
    home.Write("toolbar.irc", "[ToolBar]\nDefault=0\ntoolcount=3\ntool1=Go\ntool2=Quit\ntool3=Odd\n"
                              "[Go]\nicon=BMP_LOGIN\nhint=Connect\ncommand=mnuNewConnection\n"
                              "[Quit]\ncommand=mnuExit\n"
                              "[Odd]\nicon=picture\n");
    EXPECT_FALSE(ToolbarUsesDefault());
    std::vector<TUserButton> b = ReadUserButtons();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].Caption, "Go");
    // A known icon name maps to an image index; an icon text that is not a known name gives -1.
    EXPECT_EQ(b[0].Image, 0);
    EXPECT_EQ(b[0].Hint, "Connect");
    EXPECT_EQ(b[0].Command, "mnuNewConnection");
    EXPECT_EQ(b[1].Image, 1); // no "icon": its position
    EXPECT_EQ(b[1].Hint, "");
    EXPECT_EQ(b[2].Image, -1);
    EXPECT_EQ(b[2].Command, "");

    AddUserButton({"Pics", "Pictures", 12, "mnuMedia"});
    AddUserButton({"Exit", "Bye", 10, "mnuExit"});
    b = ReadUserButtons();
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[3].Image, 12);
    EXPECT_EQ(IniRead(home.File("toolbar.irc"), "Pics", "icon", ""), "12");
    // An index with a known name is written as that name; 12 has none and is written as a number.
    EXPECT_EQ(IniRead(home.File("toolbar.irc"), "Exit", "icon", ""), "BMP_EXIT");
    EXPECT_EQ(b[4].Command, "mnuExit");

    // Resetting removes every user button as well as restoring the default.
    ResetToolbarToDefault();
    EXPECT_TRUE(ToolbarUsesDefault());
    EXPECT_TRUE(ReadUserButtons().empty());
}

TEST(DockState, SitesFollowTheStoredHostAndBrokenDataIsEmpty)
{
    EXPECT_EQ(DockSiteFor("WindowList", 0), dsLeft);
    EXPECT_EQ(DockSiteFor("WindowList", 1), dsLeft);
    EXPECT_EQ(DockSiteFor("NotifyList", 2), dsRight);
    EXPECT_EQ(DockSiteFor("WindowList", 3), dsRight); // the top site's tag: its last own site
    EXPECT_EQ(DockSiteFor("ChannelMonitor", 1), dsTop);
    EXPECT_EQ(DefaultDockSite("NotifyList"), dsLeft);

    const std::string bytes("\x00\x01\xAB\xFF", 4);
    EXPECT_EQ(HexEncode(bytes), "0001ABFF");
    EXPECT_EQ(HexDecode("0001abFF"), bytes);
    // A space or an odd number of digits makes decoding fail with an empty result; letter case
    // does not matter.
    EXPECT_EQ(HexDecode("0001AB F"), "");
    EXPECT_EQ(HexDecode("123"), "");

    TIniFile ini;
    // An empty ini has no section for the panel.
    EXPECT_FALSE(LoadDockState(ini, "NotifyList").SectionExists);
    TDockState floating;
    floating.Docked = false;
    floating.Left = 30;
    floating.Visible = false;
    SaveDockState(ini, "NotifyList", floating);
    TDockState back = LoadDockState(ini, "NotifyList");
    EXPECT_TRUE(back.SectionExists);
    EXPECT_FALSE(back.Docked);
    // A floating panel reads back with dock host 0, and no Orientation key is written for it.
    EXPECT_EQ(back.DockHost, 0);
    EXPECT_EQ(back.Left, 30);
    EXPECT_FALSE(back.Visible);
    EXPECT_FALSE(ini.ValueExists("NotifyList", "Orientation"));
}
