/*
 * Checks the popup editor. Its tabs each load the file named in the profile's Popups section, or a
 * default file in the home folder. Saving all tabs or one, loading, and writing a test file are
 * covered. Tab text uses plain newlines with the last line end dropped, while files are written
 * with CRLF. A successful save or load records the file in the profile and refreshes what
 * PopupCached returns, and a failed write changes neither the profile nor the files on disk.
 */
#include "commands/PopupEditor.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/SessionHarness.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(PopupEditor, TabsReadTheProfilesFilesAndSaveWritesAndRecordsAllFive)
{
    // Only the Server key is preset, so the other tabs use their default file names.
    TSessionHarness h("[Popups]\nServer=mine.pop\n");
    h.Home.Write("mine.pop", "Join,:/join #mine\r\n");
    h.Home.Write("nicklist.pop", "Op,:/mode # +o $1\r\n.Sub,:/x\r\n");
    TPopupEditor editor(h.Server->Profile);
    const char* titles[] = {"Server Window", "Channel (Names List)", "Channel (Main Pane)", "Private Msg/DCC", "Main Menu"};
    const char* files[] = {"mine.pop", "nicklist.pop", "channel.pop", "message.pop", "mainmenu.pop"};
    for (int i = 0; i < TPopupEditor::kTabs; ++i) {
        EXPECT_STREQ(editor.Tab(i).Title, titles[i]);
        EXPECT_EQ(editor.Tab(i).File, h.Home.File(files[i]));
    }
    EXPECT_EQ(editor.Tab(0).Text, "Join,:/join #mine");
    EXPECT_EQ(editor.Tab(1).Text, "Op,:/mode # +o $1\n.Sub,:/x");

    // The menus read the file until it is written again.
    EXPECT_EQ(PopupCached(editor.Tab(0).File)->Hash, std::vector<std::string>{"Join=/join #mine"});
    // The "-" line is written to the file but adds no entry to the cached Hash.
    editor.SetText(0, "Part,:/part #mine\n-\n");
    editor.SetText(4, "Tools\n.Away,:/away $1");
    ASSERT_TRUE(editor.SaveAll());
    EXPECT_EQ(h.Home.Read("mine.pop"), "Part,:/part #mine\r\n-\r\n");
    EXPECT_EQ(h.Home.Read("mainmenu.pop"), "Tools\r\n.Away,:/away $1\r\n");
    // A tab whose text was not changed is written back with the same content.
    EXPECT_EQ(h.Home.Read("nicklist.pop"), "Op,:/mode # +o $1\r\n.Sub,:/x\r\n");
    EXPECT_EQ(PopupCached(editor.Tab(0).File)->Hash, std::vector<std::string>{"Part=/part #mine"});
    // Saving all tabs records every one of the five keys in the profile.
    for (const char* key : {"Server", "NickList", "Channel", "Query", "Main"})
        EXPECT_FALSE(IniRead(h.Server->Profile, "Popups", key, "").empty()) << key;
    EXPECT_EQ(PopupFilePath(h.Server->Profile, TPopupKind::Main), h.Home.File("mainmenu.pop"));
}

TEST(PopupEditor, LoadAndSaveOfATabRecordTheFileAndAFailedWriteKeepsWhatIsOnDisk)
{
    TSessionHarness h;
    h.Home.Write("other.pop", "Other,:/other\r\n");
    h.Home.Write("channel.pop", "Keep,:/keep\r\n");
    TPopupEditor editor(h.Server->Profile);
    const int channel = 2;

    // A failed load keeps the tab's text and its recorded file.
    EXPECT_FALSE(editor.Load(channel, h.Home.File("missing.pop")));
    EXPECT_EQ(editor.Tab(channel).Text, "Keep,:/keep");
    ASSERT_TRUE(editor.Load(channel, h.Home.File("other.pop")));
    EXPECT_EQ(editor.Tab(channel).Text, "Other,:/other");
    EXPECT_EQ(PopupFilePath(h.Server->Profile, TPopupKind::Channel), h.Home.File("other.pop"));

    editor.SetText(channel, "Changed,:/changed");
    // The folder does not exist, so the save fails; the profile still names other.pop, and no file
    // changes.
    EXPECT_FALSE(editor.SaveTab(channel, h.Home.File("no/such/folder/x.pop")));
    EXPECT_EQ(PopupFilePath(h.Server->Profile, TPopupKind::Channel), h.Home.File("other.pop"));
    EXPECT_EQ(h.Home.Read("other.pop"), "Other,:/other\r\n");
    EXPECT_EQ(h.Home.Read("channel.pop"), "Keep,:/keep\r\n");

    ASSERT_TRUE(editor.SaveTab(channel, h.Home.File("saved.pop")));
    EXPECT_EQ(h.Home.Read("saved.pop"), "Changed,:/changed\r\n");
    EXPECT_EQ(PopupFilePath(h.Server->Profile, TPopupKind::Channel), h.Home.File("saved.pop"));

    // Test writes the tab to a scratch file, never to the tab's own file.
    const std::string test = editor.WriteTestFile(channel);
    // The scratch file is "~ntp.tmp" in the system temporary folder.
    EXPECT_EQ(QString::fromStdString(test), QDir::temp().filePath(QStringLiteral("~ntp.tmp")));
    EXPECT_EQ(PopupCached(test)->Hash, std::vector<std::string>{"Changed=/changed"});
}
