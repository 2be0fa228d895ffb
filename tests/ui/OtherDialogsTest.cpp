/*
 * Tests the smaller dialogs against a scripted IRC session. The user-mode and channel-settings
 * dialogs build a mode string from only what changed, send it and remember it. The list dialogs
 * edit favourites, the auto-connect file, caught URLs and bios, and the program opens the bio
 * viewer, help and about windows. TChannelSession logs in and joins #chan, then empties the sent
 * log so WaitSent matches only lines from the test itself. Scripted answers are queued on a
 * TScriptedDialogs or TScriptedPlatform that a test only constructs, so the code under test
 * reaches them without being passed them.
 */
#include "Version.h"
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "ui/dialogs/HelpWindows.h"
#include "ui/dialogs/ListDialogs.h"
#include "ui/dialogs/ModeDialogs.h"
#include "ui/dialogs/UpdateDialog.h"
#include "ui/frame/MainWindow.h"
#include "ui/platform/QtDialogs.h"
#include "windows/ChildForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Looks a child up by object name. A missing one is reported with its name, and the null pointer
// is still returned to the caller.
template <class T>
T* Find(QWidget& dialog, const char* name)
{
    T* w = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Item texts in the list's row order.
QStringList Texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Selects every item whose text matches exactly, adding to any selection already made.
void Select(QListWidget* list, const QString& text)
{
    for (QListWidgetItem* item : list->findItems(text, Qt::MatchExactly))
        item->setSelected(true);
}

struct TChannelSession
{
    // Every session profile starts with a [Flood] section setting Interval to 1, and the caller's
    // profile text is appended after it. `me` is the user's own names entry, as in the other UI
    // tests.
    explicit TChannelSession(const std::string& me = "@me", const std::string& profile = "")
        : H("[Flood]\nInterval=1\n" + profile)
    {
        H.LogIn();
        H.Recv(":me!u@my.host JOIN :#chan");
        H.Recv(":irc.test 353 me = #chan :" + me + " zed");
        H.Recv(":irc.test 366 me #chan :End of NAMES list");
        Chan = qobject_cast<TChildForm*>(H.Window("#chan"));
        // Clears the login and join traffic, so later WaitSent calls see only what the test
        // causes.
        H.Sent.clear();
    }
    TSessionHarness H;
    TChildForm* Chan = nullptr;
};

} // namespace

TEST(ModeDialogs, UserModesSendOnlyWhatChangedAndAreRemembered)
{
    TChannelSession s;
    // The server's "+iw" reply is what ticks cbInvisible and cbWallops when the dialog opens.
    s.H.Recv(":me MODE me :+iw");
    TUserModeDialog dialog(s.H.Server);
    EXPECT_TRUE(Find<QCheckBox>(dialog, "cbInvisible")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dialog, "cbWallops")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(dialog, "cbServerNotices")->isChecked());
    // Change() is empty while the boxes match the server's modes.
    EXPECT_EQ(dialog.Change(), "");
    Find<QCheckBox>(dialog, "cbInvisible")->setChecked(false);
    Find<QCheckBox>(dialog, "cbServerNotices")->setChecked(true);
    // Unticking i gives "-i" and ticking s gives "+s", so only the two changed modes appear.
    EXPECT_EQ(dialog.Change(), "-i+s");
    dialog.accept();
    EXPECT_TRUE(s.H.WaitSent("MODE me -i+s"));
    // Accepting also stores each mode in the profile's UMode section, with "0" for off and "1" for
    // on.
    EXPECT_EQ(IniRead(s.H.Server->Profile, "UMode", "I", ""), "0");
    EXPECT_EQ(IniRead(s.H.Server->Profile, "UMode", "S", ""), "1");
}

TEST(ModeDialogs, ChannelSettingsSendTheTopicAndTheChangedModes)
{
    TChannelSession s;
    ASSERT_NE(s.Chan, nullptr);
    // In the 324 reply the parameters follow the mode letters in order: "old" is the key for k and
    // 10 is the limit for l.
    s.H.Recv(":irc.test 324 me #chan +ntkl old 10");
    s.H.Recv(":irc.test 332 me #chan :old topic");
    TChannelSettingsDialog dialog(s.Chan);
    EXPECT_EQ(Find<QLineEdit>(dialog, "edTopic")->text(), QStringLiteral("old topic"));
    EXPECT_TRUE(Find<QCheckBox>(dialog, "cbModet")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(dialog, "cbKey")->isChecked());
    EXPECT_EQ(Find<QSpinBox>(dialog, "seLimit")->value(), 10);
    EXPECT_EQ(dialog.Change(), "");

    // The topic field takes the input line's formatting keys: Ctrl+B bold, Ctrl+K colour, Ctrl+E
    // a colour from the colour dialog; Ctrl+M, another colour key of the input line, nothing.
    TScriptedDialogs dialogs;
    dialogs.Colours = {0x0000FF}; // red
    auto* topic = Find<QLineEdit>(dialog, "edTopic");
    topic->setText(QStringLiteral("new "));
    QTest::keyClick(topic, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(topic, QStringLiteral("topic"));
    QTest::keyClick(topic, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(topic, Qt::Key_M, Qt::ControlModifier);
    QTest::keyClick(topic, Qt::Key_E, Qt::ControlModifier);
    // Ctrl+B inserts \x02, Ctrl+K inserts \x03, Ctrl+M inserts nothing, and Ctrl+E inserts \x04
    // followed by the scripted colour. The expected text shows 0x0000FF written as "FF0000". The
    // literal is split so that "FF0000" is not read as part of the \x04 hex escape.
    EXPECT_EQ(topic->text().toStdString(), "new \x02topic\x03\x04" "FF0000");
    topic->setText(QStringLiteral("new \x02topic"));
    Find<QCheckBox>(dialog, "cbModet")->setChecked(false);
    Find<QCheckBox>(dialog, "cbModem")->setChecked(true);
    Find<QLineEdit>(dialog, "edKey")->setText(QStringLiteral("new"));
    Find<QCheckBox>(dialog, "cbLimit")->setChecked(false);
    // A changed key is sent as a removal of the old key and a setting of the new one. The
    // parameters follow in order: "-k" takes "old", "+k" takes "new", and "-l" takes none.
    EXPECT_EQ(dialog.Change(), "-t+m-k+k-l old new");
    dialog.accept();
    EXPECT_TRUE(s.H.WaitSent("TOPIC #chan :new \x02topic"));
    EXPECT_TRUE(s.H.WaitSent("MODE #chan -t+m-k+k-l old new"));

    // Without a status only the topic may change, and not on a +t channel.
    TChannelSession plain("me");
    // A user with no status on a +t channel gets both the topic field and the mode boxes disabled.
    plain.H.Recv(":irc.test 324 me #chan +t");
    TChannelSettingsDialog locked(plain.Chan);
    EXPECT_FALSE(Find<QLineEdit>(locked, "edTopic")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(locked, "cbModem")->isEnabled());
}

TEST(ListDialogs, FavouritesAreEditedJoinedAndStored)
{
    TScriptedDialogs dialogs;
    TChannelSession s("@me", "[Favorites]\nCount=3\n1=#a\n2=#b\n3=#gone\n");
    TFavoritesDialog dialog(s.H.Server);
    EXPECT_EQ(Texts(dialog.List()), (QStringList{QStringLiteral("#a"), QStringLiteral("#b"), QStringLiteral("#gone")}));
    // The queued answer serves the prompt opened by btnAdd, and the dialog stores it as "#linux",
    // with the "#" added.
    dialogs.Inputs.push_back(std::string("linux"));
    Find<QPushButton>(dialog, "btnAdd")->click();
    // A channel already in the list is not added a second time.
    dialog.AddChannel("#a"); // once only
    Select(dialog.List(), QStringLiteral("#gone"));
    Find<QPushButton>(dialog, "btnRemove")->click();
    Select(dialog.List(), QStringLiteral("#b"));
    dialog.JoinSelected();
    // Joining sends a plain "join" line for the selected channel.
    EXPECT_TRUE(s.H.WaitSent("join #b"));
    dialog.accept();
    EXPECT_EQ(IniCached(s.H.Server->Profile)->ReadList("Favorites"), (std::vector<std::string>{"#a", "#b", "#linux"}));
    // After removing #gone and adding #linux there are three entries, so no key 4 is written.
    EXPECT_EQ(IniRead(s.H.Server->Profile, "Favorites", "4", "<none>"), "<none>");
}

TEST(ListDialogs, AutoConnectListIsWrittenToItsFile)
{
    TScriptedDialogs dialogs;
    TSessionHarness h;
    h.Home.Write("work.npf", "[Main]\nNick1=w\n");
    // A profile on a drive that is not there just now is kept as it is written.
    const std::string away = h.Home.File("away/usb.npf");
    // autoconn.ini holds one profile path per line, each ending in "\n".
    h.Home.Write("autoconn.ini", h.Home.File("default.npf") + "\n" + away + "\n");
    TAutoConnectDialog dialog;
    ASSERT_EQ(dialog.List()->count(), 2);
    EXPECT_EQ(dialog.List()->item(1)->text().toStdString(), away);
    dialogs.FileNames.push_back(h.Home.File("work.npf"));
    // The scripted file name is appended as the last line when the dialog is accepted.
    dialog.AddProfile();
    dialog.accept();
    EXPECT_EQ(h.Home.Read("autoconn.ini"),
              h.Home.File("default.npf") + "\n" + away + "\n" + h.Home.File("work.npf") + "\n");
}

TEST(ListDialogs, TheUrlCatcherListsOpensCopiesAndDeletes)
{
    TScriptedDialogs dialogs;
    TScriptedPlatform platform;
    TSessionHarness h;
    for (const char* url : {"http://one.example/", "http://two.example/", "http://three.example/"})
        h.Main->UrlCatcher.Add(url);
    TUrlCatcherWindow window(h.Main.get());
    // The list shows the newest URL first.
    EXPECT_EQ(Texts(window.List()).first(), QStringLiteral("http://three.example/"));
    Select(window.List(), QStringLiteral("http://two.example/"));
    window.CopySelected();
    EXPECT_EQ(platform.Clipboard, "http://two.example/");
    window.OpenSelected();
    ASSERT_FALSE(platform.Opened.empty());
    EXPECT_EQ(platform.Opened.back(), "http://two.example/");
    window.DeleteSelected();
    EXPECT_EQ(Texts(window.List()), (QStringList{QStringLiteral("http://three.example/"), QStringLiteral("http://one.example/")}));
    // urls.ini stores them oldest first, the reverse of the window's order, without the deleted
    // one.
    EXPECT_EQ(IniCached(h.Home.File("urls.ini"))->ReadList("URLs"),
              (std::vector<std::string>{"http://one.example/", "http://three.example/"}));
}

TEST(ListDialogs, BiosAreShownBoundedAndOurOwnIsEdited)
{
    TScriptedDialogs dialogs;
    TSessionHarness h;
    h.Home.Write("Bios/zed.bio", "Zed, from the harbour.\nLikes boats.");
    h.Home.Write("Bios/huge.bio", std::string(MaxBioBytes * 4, 'x'));
    TBioViewer viewer;
    // Bios are listed by file name without ".bio", in sorted order.
    EXPECT_EQ(Texts(viewer.List()), (QStringList{QStringLiteral("huge"), QStringLiteral("zed")}));
    EXPECT_TRUE(viewer.ShowFile(h.Home.File("Bios/zed.bio")));
    EXPECT_EQ(viewer.Text(), QStringLiteral("Zed, from the harbour.\nLikes boats."));
    EXPECT_EQ(viewer.List()->currentItem()->text(), QStringLiteral("zed"));
    EXPECT_TRUE(viewer.ShowFile(h.Home.File("Bios/huge.bio")));
    // A bio four times MaxBioBytes is cut down, so the shown text stays within MaxBioBytes plus a
    // 10-character margin.
    EXPECT_LE(viewer.Text().size(), MaxBioBytes + 10);
    // A missing bio returns false and shows a message naming the nick instead.
    EXPECT_FALSE(viewer.ShowFile(h.Home.File("Bios/amy.bio")));
    EXPECT_TRUE(viewer.Text().startsWith(QStringLiteral("There is no bio of amy")));

    TBioEditor editor;
    editor.Editor()->setPlainText(QStringLiteral("I write IRC clients."));
    editor.accept();
    // The editor's text is written to user.bio exactly as typed.
    EXPECT_EQ(h.Home.Read("user.bio"), "I write IRC clients.");
}

TEST(ListDialogs, BioViewAndHelpOpenFromTheProgram)
{
    TScriptedDialogs dialogs;
    TSessionHarness h;
    h.Home.Write("Bios/zed.bio", "Zed's bio");
    TMainWindow window(h.Main.get());
    h.Server->Interpreter->ExecuteLine("", "/bio view zed", false);
    // The /bio command opens the viewer as a child of the main window, under the object name
    // BioViewer.
    auto* viewer = window.findChild<TBioViewer*>(QStringLiteral("BioViewer"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Text(), QStringLiteral("Zed's bio"));

    window.findChild<QAction*>(QStringLiteral("mnuCommandReference"))->trigger();
    auto* help = window.findChild<THelpWindow*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("Nimbal IRC user guide")));
    EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("/join #chan")));
    // The help browser scrolls after it opens, so the scroll position is polled for up to 5000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return help->Browser()->verticalScrollBar()->value() > 0; }, 5000));

    TAboutDialog about;
    EXPECT_TRUE(about.findChild<QLabel*>(QStringLiteral("AboutText"))->text().contains(QStringLiteral(NIMBAL_VERSION)));
}

// Not a check: pictures of the dialogs for review when NIMBAL_SCREENSHOT_DIR is set.
TEST(ScreenshotDialogs, UserModesChannelSettingsListsBiosHelpAboutAndUpdate)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TScriptedDialogs dialogs;
    TChannelSession s("@me", "[Favorites]\nCount=3\n1=#nimbal\n2=#linux\n3=#qt\n");
    s.H.Recv(":me MODE me :+i");
    s.H.Recv(":irc.test 324 me #chan +ntl 50");
    s.H.Recv(":irc.test 332 me #chan :Welcome to #chan - be nice");
    s.H.Home.Write("Bios/zed.bio", "Zed, from the harbour.\nLikes boats and long walks on the quay.");
    s.H.Home.Write("autoconn.ini", s.H.Home.File("default.npf") + "\n" + s.H.Home.File("work.npf") + "\n");
    for (const char* url : {"https://www.qt.io/", "http://example.org/page", "https://example.net/docs/index.html"})
        s.H.Main->UrlCatcher.Add(url);
    // A failing ASSERT inside this lambda returns only from the lambda, so the remaining dialogs
    // are still shot.
    auto shoot = [&](QWidget& w, const char* name) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);
        w.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
        w.hide();
    };
    TUserModeDialog modes(s.H.Server);
    shoot(modes, "user-modes");
    TChannelSettingsDialog channel(s.Chan);
    shoot(channel, "channel-settings");
    TFavoritesDialog favourites(s.H.Server);
    shoot(favourites, "favourites");
    TAutoConnectDialog autoconnect;
    shoot(autoconnect, "auto-connect");
    TUrlCatcherWindow urls(s.H.Main.get());
    shoot(urls, "url-catcher");
    TBioViewer bios;
    bios.ShowFile(s.H.Home.File("Bios/zed.bio"));
    shoot(bios, "bio-viewer");
    s.H.Home.Write("user.bio", "Me, from the hills.\nAsk me about trains.");
    TBioEditor bio;
    shoot(bio, "bio-editor");
    THelpWindow help;
    shoot(help, "help");
    TAboutDialog about;
    shoot(about, "about");
    TUpdateDialog update(QStringLiteral("Nimbal IRC 0.2.0\n- SASL login\n- Channel list filters remembered\n"
                                        "- Faster scroll-back in busy channels"),
                         QStringLiteral("https://github.com/nimbal-irc/nimbal/releases/latest"));
    shoot(update, "update");
}

TEST(QtDialogs, APromptTakesTheFormattingKeys)
{
    // A prompt (a message to a nick from the notify list, a script's $input) is typed like the
    // input line: Ctrl+B bold, Ctrl+K colour.
    TQtDialogs dialogs;
    // InputQuery blocks in the prompt's own event loop, so the typing is done from a timer that
    // polls every 20 ms for the modal prompt.
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!prompt)
            return;
        typist.stop();
        auto* edit = prompt->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // Clears the text the prompt opened with, "old", before typing.
        edit->clear();
        QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("hi"));
        QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("4there"));
        prompt->accept();
    });
    typist.start(20);
    std::string value = "old";
    ASSERT_TRUE(dialogs.InputQuery("/msg zed", "Enter your message", value));
    // Ctrl+B gives \x02 and Ctrl+K gives \x03 before the typed text. The literal is split so that
    // the digit 4 is not read into the \x03 escape.
    EXPECT_EQ(value, "\x02hi\x03" "4there");
}
