/*
 * Checks TEventsEditor, which edits a copy of the events file named through the server's profile
 * and writes it only on Save or SaveAs. The first test adds, renames and deletes levels and users,
 * then checks the written layout, the profile's record of the file, and that the saved lines fire
 * at once. The second checks that SaveAs records the new file and that a failed write leaves the
 * old record in place.
 */
#include "events/EventsEditor.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/SessionHarness.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(EventsEditor, EditsACopyAndSavesTheLayoutTheEventsRunFrom)
{
    TSessionHarness h;
    h.Home.Write("events.ini", "[Levels]\nEnabled=0\nCount=2\nLevel1=zeta\nLevel2=Alpha\nzetaEnabled=1\n"
                               "[zeta]\nUserCount=1\nUser1=*!*@*\nEventCount=1\nEvent1=ON JOIN:#:/msg # hi\n"
                               "[Alpha]\nUserCount=0\nEventCount=0\n[Old]\nUserCount=0\n");
    TEventsEditor editor(h.Server);
    // Only the levels listed in [Levels] are loaded; [Old] is not among them.
    ASSERT_EQ(editor.Model().Levels.size(), 2u);
    EXPECT_EQ(editor.Model().Levels[0].Name, "Alpha"); // sorted without regard to case
    // After sorting, index 1 is zeta, which keeps its zetaEnabled=1.
    EXPECT_TRUE(editor.Model().Levels[1].Enabled);

    // A name equal to an existing one apart from case is refused. So are names that are empty,
    // equal to "Levels", or that hold '=', brackets, a leading ';' or a line break.
    EXPECT_EQ(editor.AddLevel("ALPHA"), -1);
    for (const char* bad : {"", "Levels", "a=b", "[x]", ";x", "two\nlines"})
        EXPECT_EQ(editor.AddLevel(bad), -1) << bad;
    // Friends sorts between Alpha and zeta, so it gets index 1 and zeta moves to 2.
    const int friends = editor.AddLevel("Friends");
    EXPECT_EQ(friends, 1);
    // A new level works at once: enabled, for everybody.
    EXPECT_TRUE(editor.Model().Levels[1].Enabled);
    EXPECT_EQ(editor.Model().Levels[1].Data.Users, (std::vector<std::string>{"*!*@*"}));
    // The default everybody mask is removed first. A mask equal apart from case to one already
    // listed is refused, also when another entry is edited into it.
    editor.DeleteUser(friends, 0);
    EXPECT_TRUE(editor.AddUser(friends, "*!*@pc7"));
    EXPECT_FALSE(editor.AddUser(friends, "*!*@PC7"));
    EXPECT_TRUE(editor.AddUser(friends, "amy!*@*"));
    EXPECT_FALSE(editor.EditUser(friends, 1, "*!*@pc7"));
    EXPECT_TRUE(editor.EditUser(friends, 1, "kim!*@*"));
    editor.SetEvents(friends, {"ON TEXT:*hello*:#:/msg # Hi $nick", "; a note"});
    editor.SetLevelEnabled(friends, true);
    editor.SetEnabled(true);
    // Renaming onto an existing name fails; Beta still sorts first, so it keeps index 0.
    EXPECT_EQ(editor.RenameLevel(0, "zeta"), -1);
    EXPECT_EQ(editor.RenameLevel(0, "Beta"), 0);
    editor.DeleteLevel(2); // zeta
    // The file is written only by Save.
    EXPECT_NE(h.Home.Read("events.ini").find("zetaEnabled=1"), std::string::npos);

    ASSERT_TRUE(editor.Save());
    const auto ini = IniCached(h.Home.File("events.ini"));
    EXPECT_TRUE(ini->ReadBool("Levels", "Enabled", false));
    EXPECT_EQ(ini->ReadInteger("Levels", "Count", 0), 2);
    EXPECT_EQ(ini->ReadString("Levels", "Level1", ""), "Beta");
    EXPECT_EQ(ini->ReadString("Levels", "Level2", ""), "Friends");
    // zeta's switch goes with its listing. Alpha had no Enabled key and is saved as Beta with its
    // switch written off, as the next checks show.
    EXPECT_FALSE(ini->ValueExists("Levels", "zetaEnabled"));
    EXPECT_TRUE(ini->ReadBool("Levels", "FriendsEnabled", false));
    EXPECT_FALSE(ini->ReadBool("Levels", "BetaEnabled", true));
    // The users stay in the order they were added and edited.
    EXPECT_EQ(ini->ReadList("Friends", "User"), (std::vector<std::string>{"*!*@pc7", "kim!*@*"}));
    EXPECT_EQ(ini->ReadList("Friends", "Event").size(), 2u);
    // Sections no longer listed stay in the file.
    EXPECT_TRUE(ini->SectionExists("zeta"));
    EXPECT_TRUE(ini->SectionExists("Old"));
    EXPECT_EQ(IniCached(h.Server->Profile)->ReadString("Events", "EventsFile", ""), h.Home.File("events.ini"));
    EXPECT_TRUE(h.Server->Settings.LevelsEnabled);

    // The saved lines fire at once.
    h.LogIn();
    h.Sent.clear();
    // zed!jq@pc7 matches *!*@pc7 and "hello all" matches *hello*, so the Friends line answers with
    // $nick replaced by zed.
    h.Recv(":zed!jq@pc7 PRIVMSG #chan :hello all");
    EXPECT_TRUE(h.WaitSent("PRIVMSG #chan :Hi zed"));
}

TEST(EventsEditor, SaveAsRecordsTheNewFileAndAFailedWriteKeepsTheOldOne)
{
    TSessionHarness h;
    h.Home.Write("events.ini", "[Levels]\nEnabled=1\nCount=1\nLevel1=A\n[A]\nUserCount=0\n");
    TEventsEditor editor(h.Server);
    editor.AddLevel("B");
    const std::string other = h.Home.File("more-events.ini");
    ASSERT_TRUE(editor.SaveAs(other));
    EXPECT_EQ(editor.FileName(), other);
    EXPECT_EQ(IniCached(h.Server->Profile)->ReadString("Events", "EventsFile", ""), other);
    // The new file holds A and the added B; the file it was loaded from keeps its single level.
    EXPECT_EQ(IniCached(other)->ReadInteger("Levels", "Count", 0), 2);
    EXPECT_EQ(IniCached(h.Home.File("events.ini"))->ReadInteger("Levels", "Count", 0), 1);

    // A folder where the file should be: nothing is written, nothing recorded.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(h.Home.File("blocked.ini"))));
    // A folder in the file's place makes the write fail.
    EXPECT_FALSE(editor.SaveAs(h.Home.File("blocked.ini")));
    EXPECT_EQ(IniCached(h.Server->Profile)->ReadString("Events", "EventsFile", ""), other);

    // Loading the old file replaces the edited copy with its one level.
    ASSERT_TRUE(editor.Load(h.Home.File("events.ini")));
    EXPECT_EQ(editor.Model().Levels.size(), 1u);
}
