/*
 * Exercises local commands typed into a session: /set, /execute, /write and the ini and file
 * commands, /execread, /savebuffer, /define, the ignore and notify lists, /dll, /display and
 * /beep. Type sends a line through the server window's interpreter with evaluation off, so
 * identifiers stay as typed unless a test calls ExecuteLine with true. Results are read from shown
 * status lines, files in the harness home folder, server settings, or a TScriptedPlatform. That
 * platform records started programs, opened and trashed files and sounds, and each test creates it
 * before typing commands.
 */
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "commands/LocalCommands.h"
#include "commands/UserVariables.h"
#include "irc/XiRC.h"
#include "session/NotifyList.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "text/Masks.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void Type(TSessionHarness& h, const std::string& line, const std::string& target = "")
{
    // The empty default target is the server window.
    h.Server->Interpreter->ExecuteLine(target, line, false);
}

} // namespace

TEST(LocalCommands, SetChecksItsValuesAndReportsUnknownOptions)
{
    TSessionHarness h;
    h.LogIn();
    // Counts TitleChanged emissions so the test can check that only the /set title line changes
    // the title.
    QSignalSpy titles(h.Main.get(), &TMainForm::TitleChanged);
    // "maybe" is neither ON nor OFF, so it draws the allowed-values error.
    Type(h, "/set toolbar maybe");
    Type(h, "/set autoop on");
    Type(h, "/set nosuch on");
    Type(h, "/set title my client");
    // Turning CTCP off sets CTCPDisabled on the socket and prints a status line.
    Type(h, "/set ctcp off");
    Type(h, "/set hiliteown on");
    Type(h, "/set getpath /tmp/x y");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Allowed values for TOOLBAR are \"ON\" and \"OFF\""));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "\"AUTOOP\" option not recognized"));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "\"NOSUCH\" option not recognized"));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles[0][0].toString(), QStringLiteral("Nimbal IRC [my client]"));
    EXPECT_TRUE(h.Server->FSock->CTCPDisabled);
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "CTCP is set OFF"));
    EXPECT_TRUE(h.Server->Settings.HighlightOwn);
}

TEST(LocalCommands, SetKeepsFoldersAsTypedAndTheTitleForTheIdentifier)
{
    TSessionHarness h;
    h.LogIn();
    // A folder name with upper-case letters and a space checks that the path is stored exactly as
    // typed.
    const std::string base = h.Home.File("Mixed Case");
    struct TCase
    {
        const char* Option;
        // Pointer to the getter that returns the stored folder for the option.
        std::string (*Folder)();
    } cases[] = {{"getpath", GetPath}, {"sendpath", SendPath}, {"soundpath", SoundPath}};
    for (const TCase& c : cases) {
        const std::string folder = base + "/" + c.Option + "Here";
        Type(h, std::string("/set ") + c.Option + " " + folder);
        // On a case-sensitive disk an upper-cased name would be another folder.
        EXPECT_EQ(c.Folder().rfind(folder, 0), 0u) << c.Option << ": " << c.Folder();
    }
    Type(h, "/set title My Client");
    // Evaluation is on here, so $title expands to the full window title.
    h.Server->Interpreter->ExecuteLine("", "/display $title", true);
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "Nimbal IRC [My Client]"));
}

TEST(LocalCommands, ExecutePrintsWithMinusPAndOpensOtherwise)
{
    TSessionHarness h;
    TScriptedPlatform platform;
    h.LogIn();
    // -p prints through a platform-specific command (notepad on Windows, lp elsewhere); without -p
    // the file is opened.
    Type(h, "/execute -p notes.txt");
    Type(h, "/execute notes.txt");
    // The bare name resolves to a file in the home folder.
    const std::string path = h.Home.File("notes.txt");
#ifdef Q_OS_WIN
    EXPECT_EQ(platform.Started, (std::vector<std::string>{"notepad.exe /p " + path}));
#else
    EXPECT_EQ(platform.Started, (std::vector<std::string>{"lp " + path}));
#endif
    EXPECT_EQ(platform.Opened, (std::vector<std::string>{path}));
}

TEST(LocalCommands, WriteEditsTextFilesLineByLine)
{
    // -I inserts before the given line and appends past the end, and -R replaces a line but
    // changes nothing past the end. -D deletes a line, and -C or a bare "-" leaves the file empty.
    struct TCase
    {
        const char* Line;
        const char* After;
    } cases[] = {
        {"/write notes.txt four", "one\r\ntwo\r\nthree\r\nfour\r\n"},
        {"/write -I99 notes.txt hello", "one\r\ntwo\r\nthree\r\nhello\r\n"},
        {"/write -I1 notes.txt zero", "zero\r\none\r\ntwo\r\nthree\r\n"},
        {"/write -R5 notes.txt x", "one\r\ntwo\r\nthree\r\n"},
        {"/write -R2 notes.txt 2", "one\r\n2\r\nthree\r\n"},
        {"/write -D3 notes.txt", "one\r\ntwo\r\n"},
        {"/write -C notes.txt", ""},
        {"/write - notes.txt", ""},
    };
    for (const TCase& c : cases) {
        // A new harness and file for each case, because every case edits notes.txt.
        TSessionHarness h;
        h.Home.Write("notes.txt", "one\r\ntwo\r\nthree\r\n");
        h.LogIn();
        Type(h, c.Line);
        EXPECT_EQ(h.Home.Read("notes.txt"), c.After) << c.Line;
    }
    TSessionHarness h;
    h.LogIn();
    Type(h, "/write sub/new.txt first");
    // The subfolder does not exist, so the file reads back empty.
    EXPECT_EQ(h.Home.Read("sub/new.txt"), "");
    Type(h, "/write new.txt first");
    EXPECT_EQ(h.Home.Read("new.txt"), "first\r\n");
}

TEST(LocalCommands, FileCommandsStayInTheProgramFolder)
{
    TSessionHarness h;
    TScriptedPlatform platform;
    h.LogIn();
    // A relative path that climbs out of the folder gives an empty result, even after going back
    // in.
    EXPECT_EQ(FileInFolder("/p/app", "../x.txt"), "");
    EXPECT_EQ(FileInFolder("/p/app", "a/../../app2/x"), "");
    // Backslashes become forward slashes.
    EXPECT_EQ(FileInFolder("/p/app", "logs\\a.txt"), "/p/app/logs/a.txt");
    // An absolute path is returned as it is.
    EXPECT_EQ(FileInFolder("/p/app", "/etc/x"), "/etc/x");

    Type(h, "/write ../escaped.txt text");
    Type(h, "/writeini ../escaped.ini s k v");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Not a file of the program folder: ../escaped.txt"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(h.Home.Path() + "../escaped.txt")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(h.Home.Path() + "../escaped.ini")));

    // Everything after the key becomes the value, spaces included.
    Type(h, "/writeini my.ini Sect Key a value");
    EXPECT_EQ(IniRead(h.Home.File("my.ini"), "Sect", "Key", ""),
              "a value");
    Type(h, "/remini my.ini Sect Key");
    EXPECT_EQ(IniRead(h.Home.File("my.ini"), "Sect", "Key", "gone"), "gone");

    h.Home.Write("old.txt", "x");
    Type(h, "/filecopy old.txt copy.txt");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Successfully copied file old.txt to copy.txt"));
    Type(h, "/filemove copy.txt moved.txt");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Successfully moved file copy.txt to moved.txt"));
    EXPECT_EQ(h.Home.Read("moved.txt"), "x");
    Type(h, "/filedel moved.txt");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Deleted file moved.txt to the Recycle Bin"));
    // Deletion goes through the platform's trash call with the full path.
    EXPECT_EQ(platform.Trashed, std::vector<std::string>{h.Home.File("moved.txt")});
    // The file is already gone, so this delete fails.
    Type(h, "/filedel moved.txt");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Could not delete file moved.txt"));
    Type(h, "/filecopy missing.txt other.txt");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Could not copy file missing.txt to other.txt"));
}

TEST(LocalCommands, ExecReadRunsTheChosenLineAndFailsOnAMissingFile)
{
    TSessionHarness h;
    h.Home.Write("lines.txt", "/quote one\r\n/quote two\r\n");
    h.LogIn();
    h.Sent.clear();
    Type(h, "/execread -L2 lines.txt");
    // The expected "one" shows -L0 running the first line.
    Type(h, "/execread -L0 lines.txt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Sent.size() >= 2; }, 15000));
    EXPECT_EQ(h.Sent, (std::vector<std::string>{"two", "one"}));
    Type(h, "/execread missing.txt | /quote after");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Cannot read file missing.txt"));
    // Nothing after the failed /execread on this line reaches the server.
    EXPECT_TRUE(h.ExpectNotSent("after"));
}

TEST(LocalCommands, SaveBufferWritesTheActiveOutputIntoTheLogFolder)
{
    TSessionHarness h;
    h.LogIn();
    // Puts a line into the active output so /savebuffer has something to write.
    h.Server->Output.AddFg(0, "saved line");
    Type(h, "/savebuffer out.log");
    // Climbing two folders up leaves the log folder, so the write is refused.
    Type(h, "/savebuffer ../../outside.log");
    EXPECT_NE(h.Home.Read("Logs/out.log").find("saved line\r\n"), std::string::npos);
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Cannot write file ../../outside.log"));
}

TEST(LocalCommands, DefineAndUndefineUserVariables)
{
    // Cleared before the harness starts so no earlier variable is listed.
    TUserVariables::Instance().Clear();
    TSessionHarness h;
    h.LogIn();
    h.Sent.clear();
    Type(h, "/define X=1");
    Type(h, "/define x=2");
    // A definition without "=" adds nothing the later checks see.
    Type(h, "/define nothing");
    // Evaluation is on so $x expands; the later of the two entries gives "2".
    h.Server->Interpreter->ExecuteLine("", "/quote $x", true);
    EXPECT_TRUE(h.WaitSent("2"));
    Type(h, "/define");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "x=1"));
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "x=2"));
    // Undefine matches ignoring case and removes both entries.
    Type(h, "/undefine X");
    EXPECT_TRUE(TUserVariables::Instance().Entries().empty());
}

TEST(LocalCommands, IgnoreAndNotifyListsAddRemoveAndReport)
{
    TSessionHarness h;
    h.LogIn();
    // The JOIN gives the session zed's address, so /ignore zed stores a mask built from it.
    h.Recv(":zed!jq@pc7.example.org JOIN :#chan");
    Type(h, "/ignore zed");
    const std::string zedMask = GetHostMask("zed!jq@pc7.example.org", 2);
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "Added " + zedMask + " to ignore list"));
    Type(h, "/ignore *!*@spam.example");
    // The duplicate check ignores case, and the list keeps the form added first.
    Type(h, "/ignore *!*@SPAM.example");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "*!*@SPAM.example is already in the ignore list"));
    EXPECT_EQ(h.Server->Settings.IgnoreList, (std::vector<std::string>{zedMask, "*!*@spam.example"}));
    // "spam" removes the entry "*!*@spam.example", and the second try finds nothing.
    Type(h, "/ignore -d spam");
    Type(h, "/ignore -d spam");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "spam has been removed from the ignore list"));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "spam not found in ignore list"));
    EXPECT_EQ(h.Server->Settings.IgnoreList, std::vector<std::string>{zedMask});

    Type(h, "/notify Zed");
    Type(h, "/notify amy");
    // "zed" matches "Zed" ignoring case, so it is refused as already listed.
    Type(h, "/notify zed");
    Type(h, "/notify -l");
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "Zed has been added to the notify list"));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "zed is already on the notify list"));
    // The profile's Notify list holds amy before Zed.
    EXPECT_EQ(IniOpen(h.Server->Profile).ReadList("Notify"), (std::vector<std::string>{"amy", "Zed"}));
    // Removal ignores case, and the message echoes the name as typed.
    Type(h, "/notify -d ZED");
    Type(h, "/notify -d bob");
    EXPECT_TRUE(h.ExpectShown("", 14, clNotify, "ZED has been removed from the notify list"));
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "bob not found in the notify list"));
    EXPECT_EQ(IniOpen(h.Server->Profile).ReadList("Notify"), std::vector<std::string>{"amy"});
    // The in-memory list follows the profile.
    ASSERT_EQ(h.Server->NotifyList.size(), 1u);
    EXPECT_EQ(h.Server->NotifyList[0].Nick, "amy");

    // Polling switched off stays off while the list changes.
    Type(h, "/set notify on");
    EXPECT_TRUE(h.Server->Notify->Polling());
    Type(h, "/set notify off");
    Type(h, "/notify -d amy");
    Type(h, "/notify kim");
    EXPECT_FALSE(h.Server->Notify->Polling());
}

TEST(LocalCommands, DllNeedsPluginsEnabledAndDisplayShowsInColour)
{
    // PluginEnable=0 in the starting settings makes /dll refuse to run.
    TSessionHarness h("[Main]\nPluginEnable=0\n");
    h.LogIn();
    Type(h, "/dll lib.so Function data");
    EXPECT_TRUE(h.ExpectShown("", 13, clError, "Plugins not enabled"));

    Type(h, "/display plain text");
    // A backslash colour number shows the text with glyph 99 and that colour; plain text uses
    // glyph 0 and the output foreground.
    Type(h, "/display \\4 red text");
    Type(h, "/display \\40 teal text");
    Type(h, "/display \\4 ");
    const auto shown = h.Shown("");
    auto has = [&](int glyph, uint32_t colour, const std::string& text) {
        return std::any_of(shown.begin(), shown.end(), [&](const auto& s) {
            return s.Glyph == glyph && s.Colour == colour && s.Text == text;
        });
    };
    EXPECT_TRUE(has(0, ColourOf(clOutputFg), "plain text"));
    EXPECT_TRUE(has(99, 0x0000FF, "red text"));
    EXPECT_TRUE(has(99, 0x808000, "teal text"));
}

TEST(LocalCommands, BeepSoundsTheKindItsTypeNames)
{
    TSessionHarness h;
    TScriptedPlatform platform;
    using S = TPlatform::TSound;
    // No argument, -1 and the non-numeric "loud" all give the simple sound; 0 and the unlisted
    // type 5 give the default sound.
    const struct
    {
        const char* Line;
        S Sound;
    } cases[] = {
        {"/beep", S::Simple},       {"/beep -1", S::Simple},    {"/beep loud", S::Simple},
        {"/beep 0", S::Default},    {"/beep 16", S::Error},     {"/beep 32", S::Question},
        {"/beep 48", S::Warning},   {"/beep 64", S::Information},
        // The type is a signed byte: 272 is 16 and 255 is -1; other types sound the default.
        {"/beep 272", S::Error},    {"/beep 255", S::Simple},   {"/beep 5", S::Default},
    };
    for (const auto& c : cases) {
        // Cleared per case so each line must sound exactly once.
        platform.Sounds.clear();
        Type(h, c.Line);
        ASSERT_EQ(platform.Sounds.size(), 1u) << c.Line;
        EXPECT_EQ(platform.Sounds[0], c.Sound) << c.Line;
    }
}
