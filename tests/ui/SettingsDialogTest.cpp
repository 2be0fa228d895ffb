/*
 * Tests TSettingsDialog against a harness server window and its profile file. Editors are found by
 * objectName, which is mostly "Section/Key" as in the profile. The tests check the values a fresh
 * or changed profile shows, and page selection by name. They also check that Apply writes the
 * profile and reloads settings, colours, formats and folders at once, and that reject writes
 * nothing. Key() reads the written profile back so each change is checked on disk as well as in
 * memory.
 */
#include "app/MainForm.h"
#include "services/IdentResponder.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "ui/dialogs/SettingsDialog.h"
#include "text/MessageFormats.h"
#include "windows/ChildForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A missing editor records a non-fatal failure naming the object and returns nullptr to the
// caller.
template <class T>
T* Editor(QWidget& dialog, const char* name)
{
    T* editor = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(editor, nullptr) << name;
    return editor;
}

// Reads the server's profile file; the "<missing>" default tells an absent key apart from one
// written empty.
std::string Key(const TSessionHarness& h, const char* section, const char* key)
{
    return IniRead(h.Server->Profile, section, key, "<missing>");
}

} // namespace

TEST(SettingsDialog, ShowsWhatTheWindowRunsWithAndDefaultsForAFreshProfile)
{
    TScriptedDialogs dialogs;
    TScriptedPlatform platform;
    // The scripted login "kim" is what a fresh profile shows as both the Email and the Ident user.
    platform.Login = "kim";
    TSessionHarness h;
    h.Server->Settings.MediaEnabled = false; // changed in memory (SET SOUND OFF), not yet on disk
    TSettingsDialog dialog(h.Server);
    // The dialog starts from the window's in-memory settings, so the unchecked box reflects the
    // change above rather than the file.
    EXPECT_FALSE(Editor<QCheckBox>(dialog, "Media/Enabled")->isChecked());
    EXPECT_TRUE(Editor<QCheckBox>(dialog, "Output/HidePING")->isChecked());
    EXPECT_FALSE(Editor<QCheckBox>(dialog, "Output/HideJoins")->isChecked());
    // These are the defaults a fresh profile shows: 500 for the flood interval, three ignored DCC
    // extensions, 2048-byte blocks and SOCKS 5.
    EXPECT_EQ(Editor<QSpinBox>(dialog, "Flood/Interval")->value(), 500);
    EXPECT_EQ(Editor<QLineEdit>(dialog, "DCC/Ignore")->text(), QStringLiteral(".exe;.vbs;.js"));
    EXPECT_EQ(Editor<QComboBox>(dialog, "DCC/BlockSize")->currentText(), QStringLiteral("2048"));
    EXPECT_EQ(Editor<QComboBox>(dialog, "Socks/Ver")->currentText(), QStringLiteral("SOCKS 5"));
    // A new profile's identity and answers are the user's and the program's own.
    EXPECT_EQ(Editor<QLineEdit>(dialog, "Main/Email")->text(), QStringLiteral("kim"));
    EXPECT_EQ(Editor<QLineEdit>(dialog, "Ident/User")->text(), QStringLiteral("kim"));
    EXPECT_EQ(Editor<QLineEdit>(dialog, "Ident/System")->text(), QStringLiteral("UNIX"));
    EXPECT_EQ(Editor<QLineEdit>(dialog, "CTCP/ClientInfo")->text().toStdString(), DefaultCtcpClientInfo());
    // The Finger field shows the same text as the default CTCP version reply.
    EXPECT_EQ(Editor<QLineEdit>(dialog, "CTCP/Finger")->text().toStdString(), DefaultCtcpVersion());
    EXPECT_EQ(Editor<QSpinBox>(dialog, "Output/Buffer")->value(), 2000);
    EXPECT_TRUE(Editor<QCheckBox>(dialog, "Highlight/Enabled")->isChecked());
    EXPECT_TRUE(Editor<QCheckBox>(dialog, "Highlight/Nick")->isChecked());
    // Fonts are the desktop's, named as they are shown; colours are named for what they colour.
    EXPECT_TRUE(Editor<QPushButton>(dialog, "Fonts/Channel")->text().endsWith(QStringLiteral("(the desktop's)")));
    // The button text begins with the font family, up to the first comma, and that family must
    // match the desktop's general font.
    EXPECT_EQ(Editor<QPushButton>(dialog, "Fonts/Channel")->text().section(QLatin1Char(','), 0, 0),
              QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family());
    EXPECT_TRUE(Editor<QPushButton>(dialog, "Fonts/Application")->text().endsWith(QStringLiteral("(the desktop's)")));
    auto* colours = Editor<QTableWidget>(dialog, "ColourTable");
    EXPECT_EQ(colours->item(clOutputBg, 1)->text(), QStringLiteral("Text background"));
    // No colour row's label in column 1 starts with "cl", so every row shows a readable name.
    for (int row = 0; row < colours->rowCount(); ++row)
        EXPECT_FALSE(colours->item(row, 1)->text().startsWith(QStringLiteral("cl"))) << row;
    EXPECT_EQ(Editor<QLineEdit>(dialog, "Perform/Channel")->text(), QStringLiteral("/chanmode"));
    EXPECT_EQ(Editor<QLineEdit>(dialog, "Media/SoundPath")->text().toStdString(), SoundPath());
}

// Page selection ignores case, since "sounds" finds "Sounds"; an unknown name returns false and
// leaves the current page as it was.
TEST(SettingsDialog, PagesAreFoundByNameAndShownInTheHeading)
{
    TScriptedDialogs dialogs;
    TSessionHarness h;
    TSettingsDialog dialog(h.Server);
    const QStringList pages = dialog.PageNames();
    for (const char* page : {"Connection", "Proxy", "Ident", "Sounds", "DCC", "Colours", "Fonts", "Folders"})
        EXPECT_TRUE(pages.contains(QLatin1String(page))) << page;
    EXPECT_TRUE(dialog.SelectPage(QStringLiteral("sounds")));
    EXPECT_EQ(dialog.CurrentPage(), QStringLiteral("Sounds"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Heading"))->text(), QStringLiteral("Sounds"));
    EXPECT_FALSE(dialog.SelectPage(QStringLiteral("nowhere")));
    EXPECT_EQ(dialog.CurrentPage(), QStringLiteral("Sounds"));
}

TEST(SettingsDialog, OkWritesTheProfileReloadsTheWindowAndSetsUpItsOutputsAnew)
{
    TScriptedDialogs dialogs;
    TSessionHarness h;
    h.LogIn();
    // A JOIN from the logged-in user's own nick opens the #chan child window used below.
    h.Recv(":me!u@h JOIN #chan");
    auto* chan = qobject_cast<TChildForm*>(h.Window("#chan"));
    ASSERT_NE(chan, nullptr);
    // Timestamps start off here, so seeing them on after Apply shows that the open window was
    // reloaded.
    ASSERT_FALSE(chan->Output.TimeStamps());

    TSettingsDialog dialog(h.Server);
    Editor<QCheckBox>(dialog, "Media/Enabled")->setChecked(false);
    Editor<QCheckBox>(dialog, "Layout/Timestamps")->setChecked(true);
    Editor<QSpinBox>(dialog, "Output/Buffer")->setValue(300);
    Editor<QLineEdit>(dialog, "Main/QuitMsg")->setText(QStringLiteral("bye all"));
    Editor<QLineEdit>(dialog, "Main/Pass")->setText(QStringLiteral("sesame"));
    // Block size index 4 is stored as 8192 in the settings, as checked further down.
    Editor<QComboBox>(dialog, "DCC/BlockSize")->setCurrentIndex(4);
    Editor<QCheckBox>(dialog, "Socks/Enabled")->setChecked(true);
    Editor<QComboBox>(dialog, "Socks/Ver")->setCurrentIndex(1);
    // Blank lines are dropped and surrounding spaces trimmed, so "zed", an empty line and "
    // nimbal  " become {"zed", "nimbal"}.
    Editor<QPlainTextEdit>(dialog, "Highlight/")->setPlainText(QStringLiteral("zed\n\n  nimbal  \n"));
    Editor<QLineEdit>(dialog, "CTCP/Version")->setText(QStringLiteral("my own client"));
    // The queued colour answers the colour dialog opened by the clJoin button; after Apply,
    // ColourOf(clJoin) returns it.
    dialogs.Colours.push_back(0x00FF00);
    Editor<QToolButton>(dialog, "Colors/clJoin")->click();
    // After Apply the change shows in four places: the server's settings, the child window's
    // output, the server's output and the profile file.
    ASSERT_TRUE(dialog.Apply());

    EXPECT_FALSE(h.Server->Settings.MediaEnabled);
    EXPECT_EQ(h.Server->Settings.QuitMsg, "bye all");
    EXPECT_EQ(h.Server->Settings.HighlightWords, (std::vector<std::string>{"zed", "nimbal"}));
    EXPECT_EQ(h.Server->Settings.BlockSize, 8192);
    EXPECT_TRUE(chan->Output.TimeStamps());
    // The buffer size of 300 reaches the open child window's output without it being reopened.
    EXPECT_EQ(chan->Output.MaxBuffer, 300);
    EXPECT_TRUE(h.Server->Output.TimeStamps());
    EXPECT_EQ(Key(h, "Media", "Enabled"), "0");
    // The password is stored as XorCrypt's output, yet the next dialog shows it as plain text
    // again.
    EXPECT_EQ(Key(h, "Main", "Pass"), XorCrypt("sesame"));
    // The connection reads "Level": SOCKS 4a chosen is level 2.
    EXPECT_EQ(Key(h, "Socks", "Ver"), "1");
    EXPECT_EQ(Key(h, "Socks", "Level"), "2");
    EXPECT_EQ(Key(h, "CTCP", "Version"), DefaultCtcpVersion());
    EXPECT_EQ(ColourOf(clJoin), 0x00FF00u);

    // A shorter list leaves no stale entries behind.
    TSettingsDialog again(h.Server);
    EXPECT_EQ(Editor<QLineEdit>(again, "Main/Pass")->text(), QStringLiteral("sesame"));
    Editor<QPlainTextEdit>(again, "Highlight/")->setPlainText(QStringLiteral("solo"));
    ASSERT_TRUE(again.Apply());
    // Count drops to 1 and entry "2" is removed, not just left behind unused.
    EXPECT_EQ(Key(h, "Highlight", "Count"), "1");
    EXPECT_EQ(Key(h, "Highlight", "2"), "<missing>");
}

TEST(SettingsDialog, CancelChangesNothing)
{
    TScriptedDialogs dialogs;
    TSessionHarness h;
    {
        TSettingsDialog dialog(h.Server);
        Editor<QCheckBox>(dialog, "Logs/Channel")->setChecked(true);
        // The dialog is rejected and destroyed inside this scope, so the checks below see only
        // what remains afterwards.
        dialog.reject();
    }
    EXPECT_FALSE(h.Server->Settings.LogChannel);
    // Both the in-memory flag and the profile key still hold their old value.
    EXPECT_EQ(Key(h, "Logs", "Channel"), "0");

}

TEST(SettingsDialog, TheIdentBoxOpensAndClosesTheResponderAtOnce)
{
    TScriptedDialogs dialogs;
    // Port=0 in the profile is the port the responder is opened with when the box is ticked.
    TSessionHarness h("[Ident]\nPort=0\n");
    TIdentResponder& ident = TIdentResponder::Instance();
    // The responder is one shared instance, so it is closed first to make the starting state
    // known.
    ident.Close();
    TSettingsDialog dialog(h.Server);
    // Ticking and clearing the box opens and closes the responder at once, with no Apply in
    // between.
    Editor<QCheckBox>(dialog, "Ident/Enabled")->setChecked(true);
    EXPECT_TRUE(ident.Listening());
    Editor<QCheckBox>(dialog, "Ident/Enabled")->setChecked(false);
    EXPECT_FALSE(ident.Listening());
}

TEST(SettingsDialog, AChangedFolderIsUsedAtOnce)
{
    TScriptedDialogs dialogs;
    TSessionHarness h;
    // The folder lies under the temporary home, with a trailing slash, and exists before it is
    // chosen.
    const std::string sounds = h.Home.File("MySounds/");
    QDir().mkpath(QString::fromStdString(sounds));
    TSettingsDialog dialog(h.Server);
    Editor<QLineEdit>(dialog, "Media/SoundPath")->setText(QString::fromStdString(sounds));
    ASSERT_TRUE(dialog.Apply());
    // SoundPath() returns the exact string entered, trailing slash included, and the same string
    // is written to the profile.
    EXPECT_EQ(SoundPath(), sounds);
    EXPECT_EQ(Key(h, "Media", "SoundPath"), sounds);
}

TEST(SettingsDialog, EditedMessageFormatsAreWrittenAndUsedAtOnce)
{
    TScriptedDialogs dialogs;
    TSessionHarness h;
    TSettingsDialog dialog(h.Server);
    auto* table = Editor<QTableWidget>(dialog, "FormatTable");
    ASSERT_GT(table->rowCount(), 0);
    int row = 0;
    // Finds the row whose column 0 reads "Invite"; column 1 holds the editable format.
    while (row < table->rowCount() && table->item(row, 0)->text() != QStringLiteral("Invite"))
        ++row;
    ASSERT_LT(row, table->rowCount());
    table->item(row, 1)->setText(QStringLiteral("%s (%s) wants you in %s"));
    ASSERT_TRUE(dialog.Apply());
    EXPECT_EQ(MessageFormat(TMessageFormat::Invite), "%s (%s) wants you in %s");
    // The format file in the home folder gains an "Invite=" line with the new text.
    EXPECT_NE(h.Home.Read("nimbal.fmt").find("Invite=%s (%s) wants you in %s"), std::string::npos);
}

// Not a check: a picture of every page for review when NIMBAL_SCREENSHOT_DIR is set.
TEST(ScreenshotSettings, EveryPage)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TScriptedDialogs dialogs;
    // The profile fills in the nick, name, server and network, so the pages show real values in
    // the pictures.
    TSessionHarness h("[Main]\nNick1=zed\nRealName=Zed\nServer=irc.libera.chat\nNetwork=Libera.Chat\n");
    TSettingsDialog dialog(h.Server);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (const QString& page : dialog.PageNames()) {
        dialog.SelectPage(page);
        // A 50 ms wait lets the newly selected page paint before the grab.
        QTest::qWait(50);
        // File names come from page names, lower-cased with spaces turned into dashes, so
        // "Connection" becomes settings-connection.png.
        QString file = page.toLower();
        file.replace(QLatin1Char(' '), QLatin1Char('-'));
        dialog.grab().save(dir + QStringLiteral("/settings-") + file + QStringLiteral(".png"));
    }
}

TEST(SettingsDialog, ReconnectionTlsAndSaslKeysAreOnTheConnectionPage)
{
    TScriptedDialogs dialogs;
    TSessionHarness h;
    {
        TSettingsDialog dialog(h.Server);
        ASSERT_TRUE(dialog.SelectPage(QStringLiteral("Connection")));
        // A fresh profile: reconnection on, nothing else.
        EXPECT_TRUE(Editor<QCheckBox>(dialog, "Main/Reconnect")->isChecked());
        EXPECT_FALSE(Editor<QCheckBox>(dialog, "TLS/AcceptUntrusted")->isChecked());
        EXPECT_EQ(Editor<QComboBox>(dialog, "SASL/Mechanism")->currentText(), QStringLiteral("None"));
        EXPECT_FALSE(Editor<QCheckBox>(dialog, "SASL/Required")->isChecked());

        Editor<QCheckBox>(dialog, "Main/Reconnect")->setChecked(false);
        Editor<QLineEdit>(dialog, "TLS/ClientCert")->setText(QStringLiteral("/home/me/me.pem"));
        // Mechanism index 1 is written to the profile as "PLAIN".
        Editor<QComboBox>(dialog, "SASL/Mechanism")->setCurrentIndex(1);
        Editor<QLineEdit>(dialog, "SASL/Account")->setText(QStringLiteral("acct"));
        Editor<QLineEdit>(dialog, "SASL/Password")->setText(QStringLiteral("open sesame"));
        Editor<QCheckBox>(dialog, "SASL/Required")->setChecked(true);
        ASSERT_TRUE(dialog.Apply());
    }
    EXPECT_EQ(Key(h, "Main", "Reconnect"), "0");
    EXPECT_EQ(Key(h, "TLS", "ClientCert"), "/home/me/me.pem");
    EXPECT_EQ(Key(h, "SASL", "Mechanism"), "PLAIN");
    EXPECT_EQ(Key(h, "SASL", "Account"), "acct");
    // Scrambled as the other stored passwords are.
    EXPECT_EQ(Key(h, "SASL", "Password"), XorCrypt("open sesame"));
    EXPECT_EQ(Key(h, "SASL", "Required"), "1");

    {
        TSettingsDialog again(h.Server);
        // The stored SASL password is shown as plain text again, and index 1 is selected again.
        EXPECT_EQ(Editor<QLineEdit>(again, "SASL/Password")->text(), QStringLiteral("open sesame"));
        EXPECT_EQ(Editor<QComboBox>(again, "SASL/Mechanism")->currentIndex(), 1);
        Editor<QComboBox>(again, "SASL/Mechanism")->setCurrentIndex(0);
        ASSERT_TRUE(again.Apply());
    }
    // Choosing index 0, shown as "None", writes an empty mechanism rather than removing the key.
    EXPECT_EQ(Key(h, "SASL", "Mechanism"), "");

    // A mechanism the dialog does not list is kept as it is.
    ASSERT_TRUE(IniWrite(h.Server->Profile, "SASL", "Mechanism", "SCRAM-SHA-256"));
    TSettingsDialog kept(h.Server);
    // The unlisted mechanism is shown as the combo's current text and written back unchanged by
    // Apply.
    EXPECT_EQ(Editor<QComboBox>(kept, "SASL/Mechanism")->currentText(), QStringLiteral("SCRAM-SHA-256"));
    ASSERT_TRUE(kept.Apply());
    EXPECT_EQ(Key(h, "SASL", "Mechanism"), "SCRAM-SHA-256");
}
