// The find bar of an output: Ctrl+F opens it, matches are marked in the painted text, Enter and
// Shift+Enter walk them with the count shown, a regular expression works, Escape closes it and
// takes the marks away.
#include "output/TextScroller.h"
#include "support/Pixels.h"
#include "ui/views/FindBar.h"
#include "ui/views/TextScrollerWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QColor kMark(255, 232, 110);
const QColor kCurrent(255, 150, 40);

struct TShownOutput
{
    TTextScroller Model;
    TTextScrollerWidget Widget{&Model};

    TShownOutput()
    {
        Model.SetColor(0xFFFFFF);
        Widget.resize(520, 240);
        Widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Widget));
        for (int i = 0; i < 40; ++i)
            Model.AddFg(0, i % 10 == 3 ? "<zed> the needle number " + std::to_string(i) : "<amy> hay " + std::to_string(i));
    }
    QImage Grab()
    {
        QApplication::processEvents();
        QTest::qWait(40); // a frame: the output paints at most once per frame
        return Widget.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    int Marked(QColor colour) { return CountColour(Grab(), Widget.viewport()->rect(), colour, 6); }
    QString Count() const { return Widget.FindBar()->findChild<QLabel*>(QStringLiteral("FindCount"))->text(); }
    QLineEdit* Text() const { return Widget.FindBar()->TextField(); }
    // Whether the stored line of a text is among the rows painted.
    bool InView(const std::string& text)
    {
        for (const auto& row : Model.ViewRows())
            if (Model.LineOf(Model.Row(size_t(row.Index))).Text() == text)
                return true;
        return false;
    }
};

} // namespace

TEST(FindBar, CtrlFOpensItAndMatchesAreMarkedWalkedAndCounted)
{
    TShownOutput o;
    o.Widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&o.Widget));
    o.Widget.setFocus();
    QTest::keyClick(&o.Widget, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(o.Widget.FindBar(), nullptr);
    ASSERT_TRUE(o.Widget.FindBar()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), o.Text());
    EXPECT_EQ(o.Marked(kMark) + o.Marked(kCurrent), 0);

    QTest::keyClicks(o.Text(), "NEEDLE");
    EXPECT_EQ(o.Count(), QStringLiteral("4 of 4"));
    EXPECT_TRUE(o.InView("<zed> the needle number 33"));
    EXPECT_GT(o.Marked(kCurrent), 0);

    // Enter goes to the next older match, which is scrolled into view and becomes current.
    QTest::keyClick(o.Text(), Qt::Key_Return);
    EXPECT_EQ(o.Count(), QStringLiteral("3 of 4"));
    EXPECT_TRUE(o.InView("<zed> the needle number 23"));
    QTest::keyClick(o.Text(), Qt::Key_Return);
    QTest::keyClick(o.Text(), Qt::Key_Return);
    EXPECT_EQ(o.Count(), QStringLiteral("1 of 4"));
    EXPECT_TRUE(o.InView("<zed> the needle number 3"));
    EXPECT_FALSE(o.InView("<zed> the needle number 33"));
    EXPECT_GT(o.Marked(kCurrent), 0);
    QTest::keyClick(o.Text(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(o.Count(), QStringLiteral("2 of 4"));

    // Match case finds none; a regular expression finds what plain text cannot.
    o.Widget.FindBar()->findChild<QCheckBox*>(QStringLiteral("FindCase"))->setChecked(true);
    EXPECT_EQ(o.Count(), QStringLiteral("No matches"));
    o.Widget.FindBar()->findChild<QCheckBox*>(QStringLiteral("FindCase"))->setChecked(false);
    o.Widget.FindBar()->findChild<QCheckBox*>(QStringLiteral("FindRegex"))->setChecked(true);
    o.Text()->setText(QStringLiteral("number [12]3$"));
    EXPECT_EQ(o.Count(), QStringLiteral("2 of 2"));
    o.Text()->setText(QStringLiteral("number ("));
    EXPECT_EQ(o.Count(), QStringLiteral("Invalid"));
    o.Text()->setText(QStringLiteral("hay 3[0-9]"));
    EXPECT_EQ(o.Count(), QStringLiteral("9 of 9"));
    EXPECT_GT(o.Marked(kMark), 0);

    // Only the lines of one nick.
    o.Widget.FindBar()->findChild<QCheckBox*>(QStringLiteral("FindRegex"))->setChecked(false);
    o.Text()->setText(QStringLiteral("number"));
    o.Widget.FindBar()->findChild<QLineEdit*>(QStringLiteral("FindNick"))->setText(QStringLiteral("amy"));
    EXPECT_EQ(o.Count(), QStringLiteral("No matches"));

    QTest::keyClick(o.Text(), Qt::Key_Escape);
    EXPECT_FALSE(o.Widget.FindBar()->isVisible());
    EXPECT_TRUE(o.Model.FindHits().empty());
    EXPECT_EQ(o.Marked(kMark) + o.Marked(kCurrent), 0);
}

TEST(FindBar, TheBarTakesRoomBelowTheTextAndGivesItBack)
{
    TShownOutput o;
    const int full = o.Model.ClientHeight();
    o.Widget.OpenFindBar();
    QApplication::processEvents();
    EXPECT_LT(o.Model.ClientHeight(), full);
    EXPECT_EQ(o.Widget.FindBar()->geometry().top(), o.Widget.viewport()->geometry().bottom() + 1);
    o.Widget.FindBar()->Close();
    QApplication::processEvents();
    EXPECT_EQ(o.Model.ClientHeight(), full);
}
