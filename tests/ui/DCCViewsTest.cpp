#include "app/MainForm.h"
#include "dcc/DCCManager.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"
#include "ui/dialogs/DCCRequestDialog.h"
#include "ui/views/DCCChatView.h"
#include "ui/views/DCCManagerView.h"
#include "windows/DCCChatForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> MenuItems(QMenu* menu)
{
    std::vector<std::string> items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    return items;
}

} // namespace

TEST(DCCManagerView, ListsTransfersAndOffersWhatFitsTheRow)
{
    TSessionHarness h;
    h.LogIn();
    TDCCManager manager;
    h.Home.Write("a.bin", "abc");
    ASSERT_TRUE(manager.StartSend(TDCCEntry::dkSend, h.Home.File("a.bin"), "zed", 0, h.Server));
    ASSERT_TRUE(manager.StartSend(TDCCEntry::dkTSend, h.Home.File("a.bin"), "bob", 0, h.Server));
    manager.CancelRow(1);
    TDCCManagerView view(&manager);
    view.resize(700, 200);
    view.show();
    ASSERT_EQ(view.List()->model()->rowCount(), 2);
    EXPECT_EQ(view.List()->model()->index(0, TDCCManager::colFile).data().toString(), "a.bin");
    EXPECT_EQ(view.List()->model()->index(1, TDCCManager::colNick).data().toString(), "bob");
    view.List()->setCurrentIndex(view.List()->model()->index(0, 0));
    EXPECT_EQ(MenuItems(view.MenuForCurrent()),
              (std::vector<std::string>{"Cancel job", "Clear completed/inactive jobs", "Open file (off)", "Open folder"}));
    view.List()->setCurrentIndex(view.List()->model()->index(1, 0));
    EXPECT_EQ(MenuItems(view.MenuForCurrent()),
              (std::vector<std::string>{"Cancel job (off)", "Clear completed/inactive jobs", "Open file", "Open folder"}));
    view.MenuForCurrent()->actions()[1]->trigger();
    EXPECT_EQ(view.List()->model()->rowCount(), 1);
}

TEST(DCCRequestDialog, AcceptReturnsThePathAndTheWarningChoice)
{
    TDCCRequest request;
    request.Nick = "zed";
    request.From = "zed!z@pc7";
    request.FileName = "<b>song</b>.mp3";
    request.Size = 2048;
    request.SavePath = "/tmp/song.mp3";
    request.ShowWarning = true;
    TDCCRequestDialog dialog(request, true);
    EXPECT_EQ(dialog.windowTitle(), "DCC File Request");
    // The offered name is shown as it is, never as markup.
    bool nameShown = false;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        nameShown |= l->text() == "<b>song</b>.mp3" && l->textFormat() == Qt::PlainText;
    EXPECT_TRUE(nameShown);
    dialog.findChild<QLineEdit*>("SaveAs")->setText("/tmp/other.mp3");
    dialog.findChild<QCheckBox*>()->setChecked(true);
    QTimer::singleShot(0, &dialog, [&] {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == "Accept")
                b->click();
    });
    EXPECT_EQ(dialog.Run(), TDialogs::daAccept);
    EXPECT_EQ(request.SavePath, "/tmp/other.mp3");
    EXPECT_FALSE(request.ShowWarning);
}

TEST(DCCChatView, ShowsThePartnerAndFollowsTheLabel)
{
    TSessionHarness h;
    h.LogIn();
    TDCCChatForm* chat = h.Main->OpenDCCChatWindow(h.Server, "zed");
    std::unique_ptr<QWidget> view(TDCCChatView::Create(chat, nullptr));
    ASSERT_TRUE(view);
    auto* label = static_cast<TDCCChatView*>(view.get())->WindowLabel();
    EXPECT_EQ(label->text(), "DCC zed");
    chat->SetWindowLabel("zed [10.0.0.5]");
    EXPECT_EQ(label->text(), "zed [10.0.0.5]");
}
