// Nick colours: a nick has one colour in every window (whatever its case), taken from a palette
// that keeps its contrast on a dark and on a light background; the own lines keep their slot,
// and the setting turns it off. The nick list shows the same colours (members with a status
// keep the status colours).
#include "output/TextScroller.h"
#include "settings/ColourScheme.h"
#include "support/Pixels.h"
#include "ui/platform/Colours.h"
#include "ui/platform/NickColours.h"
#include "ui/views/NickListView.h"
#include "ui/views/TextScrollerWidget.h"
#include "windows/NickList.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

constexpr int kNear = 40;

QColor Rgb(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

struct TWindow
{
    TTextScroller Model;
    TTextScrollerWidget Widget{&Model};

    explicit TWindow(uint32_t background, uint32_t text)
    {
        Model.SetColor(background);
        Model.NickColours = true;
        TFontDesc font = Model.Font();
        font.Size = 14;
        Model.SetFont(font);
        Text = text;
        Widget.resize(420, 120);
        Widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Widget));
    }
    QImage Grab()
    {
        QApplication::processEvents();
        QTest::qWait(40);
        return Widget.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Pixels in a colour on the row of the newest line.
    int OnLastRow(QColor colour)
    {
        const auto rows = Model.ViewRows();
        const QRect area(0, rows.front().Top, Widget.viewport()->width(), rows.front().Bottom - rows.front().Top);
        return CountColour(Grab(), area, colour, kNear);
    }
    uint32_t Text;
};

} // namespace

TEST(NickColours, PalettesKeepTheirContrastOnDarkAndLightSchemes)
{
    for (const QColor background : {QColor(Qt::white), QColor(0xF0, 0xF0, 0xF0), QColor(Qt::black), QColor(0x1E, 0x1E, 0x1E),
                                    QColor(0, 0, 0x80)}) {
        const TNickColours& palette = TNickColours::For(background);
        EXPECT_GE(palette.Colours().size(), 10u) << background.name().toStdString();
        for (const QColor& c : palette.Colours())
            EXPECT_GE(TNickColours::Contrast(c, background), TNickColours::MinContrast)
                << c.name().toStdString() << " on " << background.name().toStdString();
        // Many nicks spread over the palette.
        std::set<QRgb> used;
        for (int i = 0; i < 200; ++i)
            used.insert(palette.Of("nick" + std::to_string(i)).rgb());
        EXPECT_GE(used.size(), palette.Colours().size() - 1);
    }
    // A background nothing reads on leaves nick colours off rather than unreadable.
    const TNickColours& grey = TNickColours::For(QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(grey.Usable());
    EXPECT_FALSE(grey.Of("zedrick").isValid());
    // Case does not matter, by IRC's rules too.
    const TNickColours& white = TNickColours::For(Qt::white);
    EXPECT_EQ(white.Of("Zed[m]"), white.Of("zed{M}"));
    EXPECT_EQ(TNickColours::Hash("zedrick"), TNickColours::Hash("ZEDRICK"));
    // The same hue on dark and light: the nick is recognisable when the scheme changes.
    EXPECT_EQ(white.Of("zedrick").hue() / 30, TNickColours::For(Qt::black).Of("zedrick").hue() / 30);
}

TEST(NickColours, ANickHasOneColourInEveryWindowAndTheOwnLineKeepsItsSlot)
{
    TColourScheme::Instance().ResetDefaults();
    for (const auto& [background, text] : {std::pair<uint32_t, uint32_t>{0xFFFFFF, 0x000000}, {0x1E1E1E, 0xE0E0E0}}) {
        SCOPED_TRACE(background);
        const QColor nick = TNickColours::For(Rgb(background)).Of("zedrick");
        ASSERT_TRUE(nick.isValid());
        TWindow first(background, text), second(background, text);
        first.Model.AddFg(text, "<zedrick> hello there");
        second.Model.AddFg(text, "<ZedRick> and here");
        EXPECT_GT(first.OnLastRow(nick), 0);
        EXPECT_GT(second.OnLastRow(nick), 0);
        // The rest of the line keeps the line's colour.
        EXPECT_GT(first.OnLastRow(Rgb(text)), 0);
        // An action names its nick the same way.
        first.Model.AddBmp(1, text, "* zedrick waves");
        EXPECT_GT(first.OnLastRow(nick), 0);

        // Our own line is in the own-text slot, nick included, where the scheme has one.
        TColourScheme::Instance().SetSlot(clMyText, 0x808080);
        second.Model.AddFg(ColourOf(clMyText), "<zedrick> as myself");
        EXPECT_EQ(second.OnLastRow(nick), 0);
        TColourScheme::Instance().ResetDefaults();
        // The default scheme writes everyone's lines in the window text colour: nicks are
        // coloured all the same.
        second.Model.AddFg(ColourOf(clOutputFg), "<zedrick> in the default colours");
        EXPECT_GT(second.OnLastRow(nick), 0);
        // ... except the user's own, known by the window's nick (case aside), which keep the slot.
        std::string me = "ZEDRICK";
        second.Model.OwnNick = [&me] { return me; };
        second.Model.AddFg(ColourOf(clOutputFg), "<zedrick> me, plain");
        EXPECT_EQ(second.OnLastRow(nick), 0);
        me = "other";
        second.Model.AddFg(ColourOf(clOutputFg), "<zedrick> not me now");
        EXPECT_GT(second.OnLastRow(nick), 0);
        // Lines that are not chat keep their colours.
        second.Model.AddBmp(2, text, "zedrick has joined #chan");
        EXPECT_EQ(second.OnLastRow(nick), 0);

        // Turned off.
        first.Model.NickColours = false;
        first.Model.AddFg(text, "<zedrick> plain again");
        EXPECT_EQ(first.OnLastRow(nick), 0);
    }
}

TEST(NickColours, TheNickListShowsTheSameColours)
{
    TColourScheme::Instance().ResetDefaults();
    TColourScheme::Instance().SetSlot(clNickListBG, 0xFFFFFF);
    TColourScheme::Instance().SetSlot(clNickListFG, 0x000000);
    TNickList list;
    list.NickColours = true;
    NickListView view;
    view.setNickList(&list);
    QFont font = view.font();
    font.setPointSize(12);
    view.setFont(font);
    view.resize(160, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    list.AddNames("@op zedrick amy me");
    list.EndNames("me");
    QApplication::processEvents();
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor zed = TNickColours::For(Qt::white).Of("zedrick");
    const QColor amy = TNickColours::For(Qt::white).Of("amy");
    auto row = [&](std::string_view nick) { return view.visualRect(list.index(list.RowOfNick(nick))); };
    EXPECT_GT(CountColour(image, row("zedrick"), zed, kNear), 0);
    EXPECT_GT(CountColour(image, row("amy"), amy, kNear), 0);
    // An operator keeps the operator colour; the own nick stays in the list's text colour.
    EXPECT_GT(CountColour(image, row("op"), ResolveColour(ColourOf(clNickListOps), view.palette()), kNear), 0);
    EXPECT_EQ(CountColour(image, row("me"), zed, kNear) + CountColour(image, row("me"), amy, kNear), 0);
    EXPECT_GT(CountColour(image, row("me"), Qt::black, kNear), 0);
}

TEST(NickColours, StatusColoursStayReadableOnADarkList)
{
    // The default operator colour (maroon) and a dark grey were chosen for a light desktop.
    const QColor maroon(0x80, 0, 0), darkGrey(0x40, 0x40, 0x40);
    const TNickColours& light = TNickColours::For(Qt::white);
    const TNickColours& dark = TNickColours::For(QColor(0x20, 0x20, 0x20));
    // Where they read, they are kept as they are.
    EXPECT_EQ(light.Readable(maroon), maroon);
    EXPECT_EQ(light.Readable(darkGrey), darkGrey);
    // On the dark list: a colour of the same hue, or white for a grey, that reads.
    for (const QColor& c : {maroon, darkGrey}) {
        const QColor shown = dark.Readable(c);
        EXPECT_GE(TNickColours::Contrast(shown, QColor(0x20, 0x20, 0x20)), TNickColours::MinUiContrast) << c.name().toStdString();
    }
    EXPECT_LT(std::min(dark.Readable(maroon).hsvHue(), 360 - dark.Readable(maroon).hsvHue()), 30);
    EXPECT_EQ(dark.Readable(darkGrey), QColor(Qt::white));

    // Painted: the operator on a dark list is seen in the readable red.
    TColourScheme::Instance().ResetDefaults();
    TColourScheme::Instance().SetSlot(clNickListBG, 0x202020);
    TNickList list;
    list.Coloured = true;
    NickListView view;
    view.setNickList(&list);
    view.resize(160, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    list.AddNames("@op me");
    list.EndNames("me");
    QApplication::processEvents();
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect op = view.visualRect(list.index(list.RowOfNick("op")));
    EXPECT_GT(CountColour(image, op, dark.Readable(maroon), kNear), 0);
    TColourScheme::Instance().ResetDefaults();
}
