// The output widget really paints: colours, a run with its own background, a badge, time stamps
// and the selection; the scroll bar and the clipboard follow the model.
#include "output/TextScroller.h"
#include "settings/ColourScheme.h"
#include "support/Pixels.h"
#include "ui/views/GlyphBadge.h"
#include "ui/views/TextScrollerWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kJoin = 0x00008000;  // RGB 00 80 00
constexpr uint32_t kText = 0x00800000;  // RGB 00 00 80
constexpr uint32_t kStamp = 0x000000C0; // RGB C0 00 00

QColor Rgb(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}


struct TShownOutput
{
    TTextScroller Model;
    TTextScrollerWidget Widget{&Model};

    TShownOutput()
    {
        Model.SetColor(kWhite);
        Model.SetTimestampColor(kStamp);
        Model.SetTimeStamps(true);
        Widget.resize(420, 160);
        Widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Widget));
    }

    QImage Grab()
    {
        QApplication::processEvents();
        return Widget.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Left edge of item i of a row, as the painter places it.
    int ItemX(int row, size_t index)
    {
        std::vector<TTextScroller::TRowItem> items;
        Model.RowItems(size_t(row), items);
        int x = Model.TextIndent();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].Glyph > 0)
                x += Model.GlyphAdvance();
            if (i == index)
                return x;
            x += items[i].Width;
        }
        return x;
    }

    TTextScroller::TViewRow View(int row)
    {
        for (const auto& v : Model.ViewRows())
            if (v.Index == row)
                return v;
        ADD_FAILURE() << "row " << row << " not shown";
        return {};
    }
};

TEST(TextScrollerWidget, PaintsColoursBackgroundRunBadgeAndTimeStamp)
{
    TShownOutput o;
    o.Model.AddBmp(2, kJoin, "zed has joined #nimbal");
    o.Model.AddFg(kText, "plain \x03" "0,12boxed\x03 after");
    const QImage image = o.Grab();
    if (qEnvironmentVariableIsSet("NIMBAL_KEEP_GRAB"))
        image.save(qEnvironmentVariable("NIMBAL_KEEP_GRAB"));
    ASSERT_EQ(o.Model.RowCount(), 2u);

    // Rows sit at the bottom; above them is the control's colour.
    EXPECT_EQ(image.pixelColor(200, 5).rgb(), Rgb(kWhite).rgb());

    // The badge: body in the line's colour, lighter top-left edge, white label pixels.
    const auto badgeRow = o.View(0);
    const int badgeX = o.Model.TextIndent();
    const int badgeTop = badgeRow.Bottom - o.Model.Row(0).Height / 2 - GlyphBadge::Height / 2;
    EXPECT_EQ(image.pixelColor(badgeX, badgeTop).rgb(), GlyphBadge::Lighter(Rgb(kJoin)).rgb());
    EXPECT_EQ(image.pixelColor(badgeX, badgeTop + 5).rgb(), GlyphBadge::Lighter(Rgb(kJoin)).rgb());
    EXPECT_EQ(image.pixelColor(badgeX + 1, badgeTop + 1).rgb(), Rgb(kJoin).rgb());
    const QRect badge(badgeX + 1, badgeTop + 1, GlyphBadge::Width - 3, GlyphBadge::Height - 3);
    EXPECT_GT(CountColour(image, badge, Rgb(kJoin)), 80);
    EXPECT_GT(CountColour(image, badge, Qt::white), 10);
    // The line's text follows the badge in its colour.
    const int textX = o.ItemX(0, 1);
    EXPECT_EQ(textX, badgeX + GlyphBadge::Width + o.Model.GlyphAdvance() - GlyphBadge::Width);
    EXPECT_GT(CountColour(image, QRect(textX, badgeRow.Top, 60, badgeRow.Bottom - badgeRow.Top), Rgb(kJoin), 90), 10);

    // The run with its own background: an opaque blue box behind white text; the runs around
    // it stay on the control's colour.
    const auto textRow = o.View(1);
    const int boxX = o.ItemX(1, 1);
    std::vector<TTextScroller::TRowItem> items;
    o.Model.RowItems(1, items);
    ASSERT_EQ(std::string(items[1].Text), "boxed");
    const QRect box(boxX, textRow.Top, items[1].Width, textRow.Bottom - textRow.Top);
    const QColor blue(0, 0, 255);
    EXPECT_EQ(image.pixelColor(box.topLeft()).rgb(), blue.rgb());
    EXPECT_EQ(image.pixelColor(box.bottomRight()).rgb(), blue.rgb());
    EXPECT_GT(CountColour(image, box, blue), box.width() * box.height() / 2);
    EXPECT_GT(CountColour(image, box, Qt::white, 90), 5);
    EXPECT_EQ(image.pixelColor(box.left() - 1, box.top()).rgb(), Rgb(kWhite).rgb());
    EXPECT_EQ(image.pixelColor(box.right() + 1, box.top()).rgb(), Rgb(kWhite).rgb());
    EXPECT_GT(CountColour(image, QRect(o.ItemX(1, 0), textRow.Top, items[0].Width, box.height()), Rgb(kText), 90), 5);

    // Time stamps on both rows, in their colour, left of the text.
    for (const auto& v : {badgeRow, textRow})
        EXPECT_GT(CountColour(image, QRect(0, v.Top, o.Model.TextIndent(), v.Bottom - v.Top), Rgb(kStamp), 90), 10);

    // Switching glyphs off takes the badge and its room away.
    o.Model.SetShowGlyphs(false);
    const QImage without = o.Grab();
    EXPECT_NE(without.pixelColor(badgeX, badgeTop).rgb(), GlyphBadge::Lighter(Rgb(kJoin)).rgb());
    EXPECT_LT(CountColour(without, badge, Rgb(kJoin)), 40);
    EXPECT_EQ(o.ItemX(0, 1), o.Model.TextIndent());
}

// A paint waits for the next frame; a flood that replaces the page between two paints waits
// longer, so less of the processor goes to drawing text nobody can read.
TEST(TextScrollerWidget, AFloodIsPaintedAtFewerFrames)
{
    struct TCase
    {
        qint64 SincePaint;
        uint32_t NewLines;
        int Wait;
    };
    const int page = 30;
    for (const TCase& c : {TCase{0, 1, 16}, TCase{10, 1, 6}, TCase{16, 1, 0}, TCase{500, 1, 0}, TCase{10, 30, 6},
                           TCase{0, 31, 40}, TCase{16, 5000, 24}, TCase{40, 5000, 0}, TCase{-5, 5000, 40}})
        EXPECT_EQ(TTextScrollerWidget::FrameDelayMs(c.SincePaint, c.NewLines, page), c.Wait)
            << c.SincePaint << " ms, " << c.NewLines << " lines";
    EXPECT_EQ(TTextScrollerWidget::FrameDelayMs(0, 2, 0), 40); // no page yet: any two lines fill it
}

TEST(TextScrollerWidget, TiledBackgroundShowsAroundOpaqueRuns)
{
    QTemporaryDir dir;
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(QColor(0, 200, 0));
    tile.setPixelColor(0, 0, QColor(200, 0, 200));
    const QString file = dir.filePath("tile.png");
    ASSERT_TRUE(tile.save(file));

    TShownOutput o;
    o.Model.SetTimeStamps(false);
    o.Model.SetBackground(file.toStdString());
    o.Model.SetBackgroundStyle(TTextScroller::bsTiled);
    o.Model.AddFg(kText, "see \x03" "4,1here\x03 now");
    const QImage image = o.Grab();
    // The grid starts at the top-left corner.
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), QColor(200, 0, 200).rgb());
    EXPECT_EQ(image.pixelColor(16, 8).rgb(), QColor(200, 0, 200).rgb());
    EXPECT_EQ(image.pixelColor(17, 8).rgb(), QColor(0, 200, 0).rgb());
    const auto row = o.View(0);
    std::vector<TTextScroller::TRowItem> items;
    o.Model.RowItems(0, items);
    const QRect box(o.ItemX(0, 1), row.Top, items[1].Width, row.Bottom - row.Top);
    EXPECT_GT(CountColour(image, box, QColor(0, 0, 0)), box.width() * box.height() / 2);
    // Before and after the box the picture shows through the transparent runs.
    const QRect before(o.ItemX(0, 0), row.Top, items[0].Width, row.Bottom - row.Top);
    EXPECT_GT(CountColour(image, before, QColor(0, 200, 0)), before.width() * before.height() / 2);

    o.Model.SetBackgroundStyle(TTextScroller::bsNoBitmap);
    EXPECT_EQ(o.Grab().pixelColor(0, 0).rgb(), Rgb(kWhite).rgb());
}

TEST(TextScrollerWidget, SelectionIsPaintedAndCopiedInBothFormats)
{
    TShownOutput o;
    o.Model.SetTimeStamps(false);
    o.Model.SetSelColor(0x00FF0000);     // blue
    o.Model.SetSelFontColor(0x0000FFFF); // yellow
    o.Model.AddFg(kText, "first \x02line\x02 here");
    o.Model.AddFg(kText, "\x03" "4second\x03 line");
    QApplication::clipboard()->setText(QStringLiteral("kept"));

    const auto top = o.View(0);
    const auto bottom = o.View(1);
    const QPoint from(o.ItemX(0, 1) + 1, (top.Top + top.Bottom) / 2);
    const QPoint to(o.ItemX(1, 1) + 20, (bottom.Top + bottom.Bottom) / 2);
    QTest::mousePress(o.Widget.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(o.Widget.viewport(), to);
    const QImage during = o.Grab();
    const QRect selectedRow(o.ItemX(0, 1), top.Top, 50, top.Bottom - top.Top);
    EXPECT_GT(CountColour(during, selectedRow, QColor(0, 0, 255)), 50);
    EXPECT_GT(CountColour(during, selectedRow, QColor(255, 255, 0), 90), 5);
    QTest::mouseRelease(o.Widget.viewport(), Qt::LeftButton, {}, to);

    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QString plain = data->text();
    EXPECT_TRUE(plain.startsWith(QStringLiteral("line here\nsecond ")));
    const QByteArray formatted = data->data(TTextScrollerWidget::FormattedMimeType());
    EXPECT_TRUE(formatted.startsWith(QByteArray("line\x02 here\r\nsecond\x03 ")));
    // Released: nothing stays selected.
    EXPECT_EQ(CountColour(o.Grab(), selectedRow, QColor(0, 0, 255)), 0);

    // A plain click leaves the clipboard as it was.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    QTest::mouseClick(o.Widget.viewport(), Qt::LeftButton, {}, from);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST(TextScrollerWidget, ScrollBarFollowsTheModelAndDrivesIt)
{
    TShownOutput o;
    for (int i = 0; i < 60; ++i)
        o.Model.AddFg(kText, "line " + std::to_string(i));
    QScrollBar* bar = o.Widget.verticalScrollBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 59; }, 5000));
    EXPECT_EQ(bar->value(), 59);
    EXPECT_TRUE(bar->isEnabled());

    o.Grab();
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(o.Model.BottomRow(), 59 - o.Model.PageRows());
    EXPECT_EQ(bar->value(), o.Model.BottomRow());
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(o.Model.BottomRow(), o.Model.FirstBottomRow());
    EXPECT_EQ(bar->minimum(), o.Model.FirstBottomRow());
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(o.Model.BottomRow(), 59);

    // Wheel away from the user: up by the desktop's line count.
    QWheelEvent up(QPointF(50, 50), o.Widget.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(o.Widget.viewport(), &up);
    EXPECT_EQ(o.Model.BottomRow(), 59 - QApplication::wheelScrollLines());

    // Scrolled back, new lines only extend the bar.
    o.Model.AddFg(kText, "more");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 60; }, 5000));
    EXPECT_EQ(bar->value(), 59 - QApplication::wheelScrollLines());

    // The rows follow the width of the widget.
    o.Model.AddFg(kText, std::string(200, 'w'));
    const size_t rows = o.Model.RowCount();
    o.Widget.resize(200, 160);
    QApplication::processEvents();
    EXPECT_GT(o.Model.RowCount(), rows);
}

// Following a flood, the view lays out only the lines it shows; once the flood is over, the
// older lines get their rows without anyone scrolling, and the scroll bar covers them all.
TEST(TextScrollerWidget, AfterAFloodTheScrollBarCoversEveryStoredLine)
{
    TShownOutput o;
    o.Model.MaxBuffer = 2000;
    for (int i = 0; i < 1500; ++i)
        o.Model.AddFg(kText, "line " + std::to_string(i));
    o.Grab();
    EXPECT_TRUE(o.Model.LayoutIncomplete());
    EXPECT_LT(o.Model.LinesLaidOut(), 100u);
    QScrollBar* bar = o.Widget.verticalScrollBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 1499; }, 5000));
    EXPECT_FALSE(o.Model.LayoutIncomplete());
    EXPECT_EQ(bar->value(), 1499);
    EXPECT_EQ(bar->minimum(), o.Model.FirstBottomRow());
    EXPECT_EQ(o.Model.Items(o.Model.BottomRow()), "line 1499");
}

// Whatever the font, the bottom row keeps its underscores and descenders: the glyphs of a
// row lie inside it, and the bottom row shows as many of them as any other row.
TEST(TextScrollerWidget, BottomRowIsNotClipped)
{
    TShownOutput o;
    o.Model.SetTimeStamps(false);
    o.Model.AddFg(kText, "under_score gjpqy ___");
    const QImage atBottom = o.Grab();
    const int shownAtBottom = CountColour(atBottom, atBottom.rect(), Rgb(kText), 90);
    o.Model.AddFg(kText, "");
    const QImage above = o.Grab();
    EXPECT_GT(shownAtBottom, 20);
    EXPECT_EQ(CountColour(above, above.rect(), Rgb(kText), 90), shownAtBottom);
    const auto row = o.View(0);
    int lowest = -1;
    for (int y = 0; y < above.height(); ++y)
        if (CountColour(above, QRect(0, y, above.width(), 1), Rgb(kText), 90) > 0)
            lowest = y;
    EXPECT_GE(lowest, row.Top);
    EXPECT_LT(lowest, row.Bottom);
}

// At the top of the scroll range the oldest line is at the top edge under a full page; the
// scroll bar never offers the blank page above it.
TEST(TextScrollerWidget, TopOfTheScrollRangeShowsAFullPage)
{
    TShownOutput o;
    o.Model.SetTimeStamps(false);
    for (int i = 0; i < 60; ++i)
        o.Model.AddFg(kText, "line " + std::to_string(i));
    QScrollBar* bar = o.Widget.verticalScrollBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 59; }, 5000));
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    const QImage image = o.Grab();
    EXPECT_EQ(bar->value(), bar->minimum());
    const auto top = o.View(0);
    EXPECT_LE(top.Top, 0);
    EXPECT_GT(CountColour(image, QRect(0, qMax(top.Top, 0), image.width(), top.Bottom - qMax(top.Top, 0)),
                          Rgb(kText), 90),
              5);
    // The page steps move by the rows wholly shown.
    const int page = o.Model.PageRows();
    EXPECT_GT(page, 3);
    EXPECT_EQ(page, bar->pageStep());
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(o.Model.BottomRow(), bar->minimum() + page);
}

// The codes other clients send: 0x1D italic, 0x1E strike-through, 0x11 a monospace run; any
// other control byte is not drawn at all (no missing-glyph box) and not copied.
TEST(TextScrollerWidget, ExtraCodesAreDrawnAndControlBytesAreNot)
{
    TShownOutput o;
    o.Model.SetTimeStamps(false);
    o.Model.AddFg(kText, "\x1estruck\x1e");
    o.Model.AddFg(kText, "struck");
    o.Model.AddFg(kText, "\x1dslanted\x1d");
    o.Model.AddFg(kText, "slanted");
    o.Model.AddFg(kText, "ab\x05\x06\x07" "c\x7f" "d");
    o.Model.AddFg(kText, "abcd");
    o.Model.AddFg(kText, "\x11iiii\x11 \x11mmmm\x11");
    const QImage image = o.Grab();
    auto rowImage = [&](int row) {
        const auto v = o.View(row);
        return image.copy(QRect(0, v.Top, 200, v.Bottom - v.Top));
    };
    auto inked = [&](const QImage& img) { return CountColour(img, img.rect(), Rgb(kText), 90); };

    // Struck text: the plain word plus a line across it.
    const QImage struck = rowImage(0);
    EXPECT_GT(inked(struck), inked(rowImage(1)) + 10);
    std::vector<TTextScroller::TRowItem> items;
    o.Model.RowItems(0, items);
    const int wordWidth = items[0].Width;
    bool line = false;
    for (int y = 0; y < struck.height(); ++y)
        line = line || CountColour(struck, QRect(o.Model.TextIndent(), y, wordWidth, 1), Rgb(kText), 90) >= wordWidth * 4 / 5;
    EXPECT_TRUE(line);

    // Italic differs from upright; the control bytes leave no trace.
    EXPECT_NE(rowImage(2), rowImage(3));
    EXPECT_EQ(rowImage(4), rowImage(5));
    EXPECT_EQ(o.Model.Items(4), "abcd");

    // Monospace: narrow and wide letters take the same room.
    o.Model.RowItems(6, items);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(std::string(items[0].Text), "iiii");
    EXPECT_EQ(items[0].Width, items[2].Width);
}

TEST(TextScrollerWidget, HandCursorOverLinksAndClick)
{
    TShownOutput o;
    o.Model.SetTimeStamps(false);
    std::string clicked;
    o.Model.OnLinkClick = [&](TTextScroller*, const std::string& word) { clicked = word; };
    o.Model.AddFg(kText, "visit www.example.org today");
    const auto row = o.View(0);
    const QPoint link(o.ItemX(0, 1) + 5, (row.Top + row.Bottom) / 2);
    const QPoint other(o.ItemX(0, 2) + 5, link.y());
    QTest::mouseMove(o.Widget.viewport(), other);
    EXPECT_EQ(o.Widget.viewport()->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(o.Widget.viewport(), link);
    EXPECT_EQ(o.Widget.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(o.Widget.viewport(), Qt::LeftButton, {}, link);
    EXPECT_EQ(clicked, "www.example.org");
}

} // namespace
