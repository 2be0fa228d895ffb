#include "app/MainForm.h"
#include "dcc/DCCChatForm.h"
#include "dcc/DCCManager.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "support/ScriptedDialogs.h"
#include "support/SessionHarness.h"
#include "ui/dialogs/DCCRequestDialog.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/DCCChatView.h"
#include "ui/views/DCCManagerView.h"
#include "ui/views/InputLineWidget.h"
#include "ui/views/TextScrollerWidget.h"

#include <QCheckBox>
#include <QFile>
#include <QMdiSubWindow>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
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

// Some line of the window's output holds the text.
bool Shown(TDCCChatForm* chat, const std::string& text)
{
    for (size_t i = 0; i < chat->Output.StoredCount(); ++i)
        if (chat->Output.Stored(i).Text().find(text) != std::string::npos)
            return true;
    return false;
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

TEST(DCCChatView, OutputMenuFromThePopupFileSaysTextToThePartnerOrRunsCommands)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    h.Home.Write("message.pop", "Greet,:hi $1\r\nMore\r\n.Who,:/quote WHOIS $me\r\n");
    h.LogIn();
    TDCCChatForm* offer = h.Main->OpenDCCChatWindow(h.Server, "bob");
    TDCCChatForm* accept = h.Main->OpenDCCChatWindow(h.Server, "alice");
    accept->Connect("127.0.0.1", offer->Listen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return offer->Connected() && accept->Connected(); }, 20000));
    std::unique_ptr<QWidget> view(TDCCChatView::Create(offer, nullptr));
    auto* menu = static_cast<TDCCChatView*>(view.get())->Output()->findChild<QMenu*>(QStringLiteral("OutputPopup"));
    ASSERT_TRUE(menu);
    Q_EMIT menu->aboutToShow();
    ASSERT_EQ(MenuItems(menu), (std::vector<std::string>{"Greet", "More"}));
    QMenu* more = menu->actions()[1]->menu();
    ASSERT_TRUE(more && more->actions().size() == 1);

    // Text goes over the chat with the partner's nick put in, shown as our own line.
    menu->actions()[0]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(accept, "<alice> hi bob"); }, 20000));
    EXPECT_TRUE(Shown(offer, "<me> hi bob"));
    // An item with "/" is a command run in the chat window.
    h.Sent.clear();
    more->actions()[0]->trigger();
    EXPECT_TRUE(h.WaitSent("WHOIS me"));
}

TEST(DCCChatView, SystemMenuLogsAndStaysOnTopAndTheInputHasTheProfilesLook)
{
    TScriptedDialogs dialogs;
    TSessionHarness h("[Colors]\nclInputBG=65280\nclInputFG=255\n");
    TMainWindow window(h.Main.get());
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    h.LogIn();
    TDCCChatForm* chat = h.Main->OpenDCCChatWindow(h.Server, "zed");
    QMdiSubWindow* frame = window.FrameOf(chat);
    ASSERT_NE(frame, nullptr);
    auto* view = qobject_cast<TDCCChatView*>(frame->widget());
    ASSERT_NE(view, nullptr);
    // Green behind red, as the profile's input colours say.
    EXPECT_EQ(view->Input()->palette().color(QPalette::Base), QColor(0, 255, 0));
    EXPECT_EQ(view->Input()->palette().color(QPalette::Text), QColor(255, 0, 0));

    QStringList system;
    for (QAction* a : frame->systemMenu()->actions())
        system << a->text();
    EXPECT_TRUE(system.contains("Logging"));
    EXPECT_TRUE(system.contains("Background"));
    EXPECT_TRUE(system.contains("Toggle \"Stay on top\""));
    view->Action("mnuStartLogging")->trigger();
    ASSERT_TRUE(chat->Log->Logging());
    chat->Output.AddFg(ColourOf(clOutputFg), "a line for the log");
    view->Action("mnuStopLogging")->trigger();
    EXPECT_FALSE(chat->Log->Logging());
    QFile log(QString::fromStdString(chat->Log->FileName()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("a line for the log"));

    view->ToggleStayOnTop();
    EXPECT_TRUE(frame->isWindow());
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    view->ToggleStayOnTop();
    EXPECT_FALSE(frame->isWindow());
}
