/*
 * Builds a TTextScroller with a white background, timestamps and colours for links, bold and
 * italic, and shows it in a TTextScrollerWidget. Lines are added with AddBmp, which takes a number
 * before the colour, and with AddFg, which takes only a colour. The texts use inline control codes
 * for formatting, colours, links and wrapping. The window is grabbed once it is shown, then again
 * partway through a mouse drag, so the second picture shows a selection still in progress.
 */
#include "output/TextScroller.h"
#include "settings/ColourScheme.h"
#include "ui/views/TextScrollerWidget.h"

#include <QTest>
#include <gtest/gtest.h>

// Not a check: saves a picture of an output showing every kind of formatting for review when
// NIMBAL_SCREENSHOT_DIR is set (scripts/screenshot runs it under Xvfb).
TEST(Screenshot, OutputColourfulSample)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";

    // The scroller's setters are all called before the widget is made, so its first paint already
    // uses them.
    TTextScroller out;
    out.SetColor(0xFFFFFF);
    out.SetTimeStamps(true);
    out.SetTimestampColor(ColourOf(clTimestamp));
    out.SetLinkColor(ColourOf(clHyperLink));
    out.SetBoldColor(0x800000);
    out.SetItalicColor(0x008080);
    // The widget shows the scroller it is given, which the test keeps owning on the stack.
    TTextScrollerWidget view(&out);
    view.setWindowTitle(QStringLiteral("#nimbal"));
    view.resize(760, 560);

    // Plain chat lines use black text, while status lines use the colours picked from the scheme.
    const uint32_t fg = 0x000000;
    out.AddBmp(12, ColourOf(clStatus), "Connecting to irc.example.net (6697) with TLS");
    out.AddBmp(12, ColourOf(clStatus), "Welcome to the \x02" "Example\x02 IRC network, zed");
    // A line holding just "-" gives a separator between the status lines and the channel lines.
    out.AddFg(ColourOf(clOutputFg), "-");
    out.AddBmp(2, ColourOf(clJoin), "zed (zed@pc7.example.org) has joined #nimbal");
    out.AddBmp(6, ColourOf(clTopic), "Topic is: \x03" "4,8 Nimbal \x03 release \x02" "0.1\x02 out - see \x01http://example.org/nimbal\x01");
    out.AddBmp(7, ColourOf(clMode), "kim sets mode: +o zed");
    out.AddFg(fg, "<kim> morning all, \x1f" "underlined\x1f, \x16italic\x16 and \x02" "bold\x02 text");
    out.AddFg(fg, "<rob> \x03" "4r\x03" "7a\x03" "8i\x03" "9n\x03" "11b\x03" "12o\x03" "13w\x03 and backgrounds: "
                  "\x03" "0,1 white on black \x03 \x03" "1,8 black on yellow \x03 \x03" "0,12 white on blue ");
    out.AddFg(fg, "<ann> hex colours: \x04" "FF6600orange\x04 and \x04" "FFFFFF,8000C0white on purple\x04 done");
    out.AddFg(fg, "<ann> ANSI: \x1b[0;31mdark red\x1b[0m \x1b[1;32mbright green\x1b[0m \x1b[44mblue back\x1b[0m plain");
    out.AddFg(fg, "<kim> fixed: \x11" "printf(\"%d\\n\", x);\x11 symbol: \x12" "abgdp\x12 end");
    out.AddBmp(1, ColourOf(clAction), "zed waves at \x01#nimbal\x01 and visits \x01www.example.com\x01");
    out.AddFg(fg, "<rob> UTF-8: h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC 5 \xE2\x9C\x93 - legacy: caf\xE9 \x80" "5");
    // This line is long enough to wrap at 760 pixels wide, so the picture also shows continuation
    // rows and a link broken across rows.
    out.AddFg(fg, "<kim> a long line that has to wrap across the width of the window so that the continuation "
                  "rows show up, with a link http://example.org/a/really/long/path/that/wraps/around in the middle "
                  "of it and some more words after the link");
    out.AddBmp(9, ColourOf(clCtcp), "CTCP VERSION from kim");
    out.AddBmp(10, ColourOf(clDCC), "DCC SEND from rob: notes.txt (12 KB)");
    out.AddBmp(11, ColourOf(clNick), "rob is now known as robert");
    out.AddBmp(8, ColourOf(clKick), "ann was kicked by kim (spam)");
    out.AddBmp(3, ColourOf(clPart), "robert has left #nimbal");
    out.AddBmp(4, ColourOf(clQuit), "kim has quit (Ping timeout)");
    out.AddBmp(16, ColourOf(clIRCX), "IRCX mode is on");
    out.AddBmp(15, ColourOf(clMedia), "Now playing: track 3");
    out.AddBmp(13, ColourOf(clError), "No such nick/channel: bob");
    out.AddFg(ColourOf(clMyText), "<zed> that's all");

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // A short pause in the event loop before the grab.
    QTest::qWait(200);
    ASSERT_TRUE(view.grab().save(dir + "/output-sample.png"));

    // The same with a selection under way.
    const auto rows = out.ViewRows();
    ASSERT_GE(rows.size(), 6u);
    // The press on row 5 and the move up to row 2 make an upward drag, each point 5 pixels below
    // its row's top.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(160, rows[5].Top + 5));
    QTest::mouseMove(view.viewport(), QPoint(300, rows[2].Top + 5));
    QTest::qWait(100);
    ASSERT_TRUE(view.grab().save(dir + "/output-selection.png"));
    // The button is released only after the grab, so the picture catches the selection while the
    // drag is still under way.
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(300, rows[2].Top + 5));
}
