// The nick list really paints: status colours on the list background, the ignore colour decided
// at paint time, the selection in the highlight colours; joins keep the first visible row, the
// selection and the focus.
#include "settings/ColourScheme.h"
#include "support/Pixels.h"
#include "text/Masks.h"
#include "ui/platform/Colours.h"
#include "ui/views/NickListView.h"
#include "windows/NickList.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Anti-aliased text: pixels this near the colour count as written in it.
constexpr int kNear = 40;


struct TShownList
{
    TNickList List;
    NickListView View;
    std::vector<std::string> Ignores;

    TShownList()
    {
        TColourScheme::Instance().ResetDefaults();
        TColourScheme::Instance().SetSlot(clNickListBG, 0xFFFFFF);
        TColourScheme::Instance().SetSlot(clNickListFG, 0x000000);
        List.IgnoreMatch = [this](std::string_view address) { return IsIgnored(address, Ignores); };
        View.setNickList(&List);
        QFont font = View.font();
        font.setPointSize(10);
        View.setFont(font);
        View.resize(160, 200);
        View.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&View));
    }

    QImage Grab()
    {
        QApplication::processEvents();
        return View.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QRect RowRect(std::string_view nick) { return View.visualRect(List.index(List.RowOfNick(nick))); }

    QColor Slot(TColourSlot slot) { return ResolveColour(ColourOf(slot), View.palette()); }
};

} // namespace

TEST(NickListView, PaintsStatusIgnoreAndSelection)
{
    TShownList s;
    s.List.AddNames("@op +voice plain");
    s.List.EndNames("me");
    s.List.AddJoined("troll", "t@bad.example");
    s.List.AddJoined("later", "l@host");
    ASSERT_EQ(s.List.Count(), 5);

    const QRect op = s.RowRect("op");
    EXPECT_EQ(op.height(), 20); // twice the point size
    EXPECT_EQ(op.top(), 0);

    QImage image = s.Grab();
    // The list background, also below the last row.
    EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 3), s.Slot(clNickListBG));
    EXPECT_GT(CountColour(image, op, s.Slot(clNickListOps), kNear), 5);
    EXPECT_GT(CountColour(image, s.RowRect("voice"), s.Slot(clNickListVoice), kNear), 5);
    EXPECT_EQ(CountColour(image, s.RowRect("voice"), s.Slot(clNickListOps), kNear), 0);
    EXPECT_GT(CountColour(image, s.RowRect("troll"), s.Slot(clNickListFG), kNear), 5);
    EXPECT_EQ(CountColour(image, s.RowRect("troll"), s.Slot(clNickListIgnored), kNear), 0);
    // The text starts 2 pixels in: the first column stays background.
    EXPECT_EQ(CountColour(image, QRect(op.left(), op.top(), 2, op.height()), s.Slot(clNickListBG), 0), 2 * op.height());

    // The ignore list changes while the channel is open: the next paint colours the entry.
    s.Ignores = {"*!*@bad.example"};
    s.List.RefreshColours();
    image = s.Grab();
    EXPECT_GT(CountColour(image, s.RowRect("troll"), s.Slot(clNickListIgnored), kNear), 5);

    // A selected row: highlight background, highlight text, not the status colour.
    s.List.SelectNick("op");
    image = s.Grab();
    // Shown as in the active window even when the input line has the focus.
    const QColor highlight = s.View.palette().color(QPalette::Active, QPalette::Highlight);
    const QRect selected = s.RowRect("op");
    EXPECT_GT(CountColour(image, selected, highlight, 12), selected.width() * selected.height() / 2);
    EXPECT_EQ(CountColour(image, selected, s.Slot(clNickListOps), 10), 0);
    EXPECT_EQ(CountColour(image, s.RowRect("voice"), highlight, 12), 0);
}

TEST(NickListView, JoinsKeepTheViewAndTheSelection)
{
    TShownList s;
    std::string names;
    for (int i = 0; i < 500; ++i)
        names += "m" + std::to_string(1000 + i) + " ";
    s.List.AddNames(names);
    s.List.EndNames("me");
    QApplication::processEvents();

    QScrollBar* bar = s.View.verticalScrollBar();
    bar->setValue(200);
    QApplication::processEvents();
    EXPECT_EQ(s.View.indexAt(QPoint(5, 5)).row(), 200);

    // Click one row, ctrl-click another.
    const QModelIndex first = s.List.index(s.List.RowOfNick("m1203"));
    const QModelIndex second = s.List.index(s.List.RowOfNick("m1205"));
    QTest::mouseClick(s.View.viewport(), Qt::LeftButton, {}, s.View.visualRect(first).center());
    QTest::mouseClick(s.View.viewport(), Qt::LeftButton, Qt::ControlModifier, s.View.visualRect(second).center());
    EXPECT_EQ(s.List.SelectedNickText(), "m1203 m1205");

    // Entries come and go above and below; one of the selected ones gains voice and moves up.
    for (int i = 0; i < 50; ++i)
        s.List.AddJoined("a" + std::to_string(i), "u@h");
    s.List.AddJoined("zz", "u@h");
    s.List.RemoveNick("m1000");
    s.List.SetNickMode("m1205", true, '+', "me");
    QApplication::processEvents();

    EXPECT_EQ(s.View.indexAt(QPoint(5, 5)).row(), 200); // the same first visible row
    EXPECT_EQ(s.List.SelectedNickText(), "m1205 m1203");
    EXPECT_EQ(s.List.Entry(s.View.currentIndex().row()).Nick, "m1205");
    EXPECT_EQ(s.List.Entry(0).Display, "+m1205");
}
