/*
 * Logs a session in as zed and feeds each line through the session's receive path, so the channel
 * window fills as it would from a server. Once the lines are in, the test types a line of its own,
 * selects a nick and leaves text in the input. It then maximizes the channel's frame, activates it
 * and grabs the whole main window.
 */
#include "app/MainForm.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"
#include "ui/frame/MainWindow.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

// Not a check: a busy channel window of a session fed through its connection (joins, names
// with every status, coloured talk, modes, a kick, a nick change), saved for review when
// NIMBAL_SCREENSHOT_DIR is set (scripts/screenshot runs it under Xvfb).
TEST(ScreenshotChannelWindow, BusyChannel)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TSessionHarness h("[Main]\nShowDialog=0\n[Layout]\nTimestamps=1\n[Misc]\nMemberCount=1\n");
    TMainWindow window(h.Main.get());
    window.setGeometry(20, 20, 1180, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    h.LogIn("zed", "irc.nimbal.test");
    auto recv = [&](const std::string& line) { h.Recv(line); };
    recv(":zed!zed@pc7.example.org JOIN :#nimbal");
    recv(":irc.nimbal.test 332 zed #nimbal :\x02Nimbal IRC\x02 \x03" "4,8 release day \x03 - notes at http://example.org/nimbal");
    recv(":irc.nimbal.test 333 zed #nimbal kim 1767225600");
    recv(":irc.nimbal.test 353 zed = #nimbal :.boss @kim @zed %half +rob +ann amy bob carol _under [afk]dan eve "
         "frank gina hal ivy jack kate leo mia ned olga pete quinn ruth sam tess uma vic walt xena yuri");
    recv(":irc.nimbal.test 366 zed #nimbal :End of NAMES list");
    recv(":irc.nimbal.test 324 zed #nimbal +nt");
    recv(":kim!kim@host.example PRIVMSG #nimbal :morning all, \x1funderlined\x1f, \x16italic\x16 and \x02" "bold\x02");
    recv(":rob!rob@10.0.0.7 PRIVMSG #nimbal :\x03" "4r\x03" "7a\x03" "8i\x03" "9n\x03" "11b\x03" "12o\x03" "13w\x03 "
         "and \x03" "0,1 white on black \x03 and \x03" "1,8 black on yellow ");
    recv(":ann!ann@dsl.example PRIVMSG #nimbal :\x01" "ACTION waves at everyone\x01");
    recv(":bob!bob@home.example JOIN :#nimbal");
    recv(":kim!kim@host.example MODE #nimbal +v bob");
    recv(":bob!bob@home.example PRIVMSG #nimbal :thanks kim! see www.example.com for the notes");
    recv(":amy!amy@cafe.example PART #nimbal :off to lunch");
    recv(":carol!c@x.example NICK :caroline");
    recv(":kim!kim@host.example MODE #nimbal +o rob");
    recv(":boss!boss@hq.example KICK #nimbal eve :please stay on topic");
    recv(":frank!f@y.example QUIT :Ping timeout: 240 seconds");
    recv(":half!h@z.example PRIVMSG #nimbal :hex colours: \x04" "FF6600orange\x04 and UTF-8 h\xC3\xA9llo \xE2\x82\xAC");
    recv(":kim!kim@host.example PRIVMSG #nimbal :zed: did the build pass?");
    // The channel window is found by name and must be a TChildForm before anything is typed into
    // it.
    auto* chan = qobject_cast<TChildForm*>(h.Window("#nimbal"));
    ASSERT_NE(chan, nullptr);
    // The own line, the nick selection and the pending input are set last, so the picture shows
    // all three.
    chan->TypeLine("yes, all green \x03" "3:)");
    chan->NickList->SelectNick("rob");
    chan->Input.Assign("and the screenshot too");

    window.FrameOf(chan)->showMaximized();
    h.Main->ActivateWindow(chan, true);
    // Half a second lets the maximized frame finish painting before the grab.
    QTest::qWait(500);
    ASSERT_TRUE(window.grab().save(dir + "/channel-window.png"));
}
