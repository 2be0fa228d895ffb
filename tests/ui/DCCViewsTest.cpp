/*
 * Tests the DCC views: the transfer list with its per-row menu, the file request dialog, and chat
 * windows, including two that talk over a loopback socket. TTwoTransfers drives a real upload and
 * download through local TCP sockets, acting as the peer for both, until each has moved bytes and
 * shows a rate. The list, rate column and screenshot tests use it. MenuItems and Shown turn menus
 * and chat output into values that one assertion can compare. The screenshot test saves a picture
 * only when NIMBAL_SCREENSHOT_DIR is set and skips otherwise.
 */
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
#include <QDockWidget>
#include <QFile>
#include <QMdiSubWindow>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Separators are left out and disabled items get " (off)", so one vector comparison checks both
// the labels and which ones can be used.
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
    // Scans every stored line for a substring, so extra text before or after it still matches.
    for (size_t i = 0; i < chat->Output.StoredCount(); ++i)
        if (chat->Output.Stored(i).Text().find(text) != std::string::npos)
            return true;
    return false;
}

// A file offered by zed, with the warning.
TDCCRequest OfferFromZed(const std::string& name, const std::string& savePath)
{
    // Size and paths are fixed; ShowWarning starts true, so the dialog's check box can be seen
    // clearing it.
    TDCCRequest request;
    request.Nick = "zed";
    request.From = "zed!z@pc7";
    request.FileName = name;
    request.Size = 2048;
    request.SavePath = savePath;
    request.ShowWarning = true;
    return request;
}

// An upload of 20 MB whose peer confirmed 3 MB and a download whose sender sent 3 of its
// 10 MB: both stay in progress, with rates, as long as the test needs.
struct TTwoTransfers
{
    // Keeps a reference to the harness, which must outlive this object; Start uses its home folder
    // and server.
    explicit TTwoTransfers(TSessionHarness& h) : H(h) {}

    TSessionHarness& H;
    TDCCManager Manager;
    // Plays the peer receiving the upload; Sender plays the peer sending the download.
    QTcpSocket Taker;
    QTcpServer Sender;
    // The socket Sender accepted from the manager; it stays null until Start sees that connection.
    QTcpSocket* Sending = nullptr;

    // Returns false at the first step that fails. The order matters: the upload must listen before
    // Taker connects, and Sender must listen before the download is told its port.
    bool Start()
    {
        // 20 << 20 is 20,971,520 bytes, far more than the 3 MB the peer will confirm.
        H.Home.Write("holiday-photos.zip", std::string(20 << 20, 'p'));
        TDCCEntry* up = Manager.StartSend(TDCCEntry::dkSend, H.Home.File("holiday-photos.zip"), "ann", 0, H.Server);
        if (!up)
            return false;
        Taker.connectToHost(QStringLiteral("127.0.0.1"), quint16(up->ListeningPort));
        // Port 0 lets the system pick a free port, which serverPort() then reports.
        if (!Sender.listen(QHostAddress::LocalHost, 0))
            return false;
        TDCCEntry* down = Manager.StartReceive(TDCCEntry::dkReceive, 0x7F000001, Sender.serverPort(), 10 << 20, 0,
                                               H.Server, "bob", H.Home.File("mixtape.ogg"));
        if (!down || !QTest::qWaitFor([&] { return (Sending = Sender.nextPendingConnection()) != nullptr; }, 20000))
            return false;
        // Only 3 of the 10 MB are ever sent, so the download stays in progress.
        Sending->write(QByteArray(3 << 20, 'm'));
        // The taker confirms its first 3 MB and then takes what comes without confirming it:
        // the upload stops at what it may have on the way.
        constexpr uint32_t confirmed = 3 << 20;
        int64_t taken = 0;
        bool acknowledged = false;
        return QTest::qWaitFor(
            [&] {
                // Data from the upload arrives in pieces; taken adds them up across polls.
                taken += Taker.readAll().size();
                if (!acknowledged && taken >= confirmed) {
                    // The count goes out as four bytes, most significant first: 3 << 20 is
                    // 0x300000, giving 00 30 00 00.
                    const char ack[] = {char(confirmed >> 24), char(confirmed >> 16), char(confirmed >> 8), char(confirmed)};
                    Taker.write(ack, 4);
                    acknowledged = true;
                }
                const int64_t now = TDCCManager::NowMs();
                // Also waits for both rates to be above zero, which the rate format checks rely
                // on.
                return up->Done() == confirmed && down->Position == (3 << 20) && up->RateKB(now) > 0 &&
                       down->RateKB(now) > 0;
            },
            20000);
    }
};

} // namespace

TEST(DCCManagerView, ListsTransfersAndOffersWhatFitsTheRow)
{
    TSessionHarness h;
    h.LogIn();
    TDCCManager manager;
    h.Home.Write("a.bin", "abc");
    ASSERT_TRUE(manager.StartSend(TDCCEntry::dkSend, h.Home.File("a.bin"), "zed", 0, h.Server));
    ASSERT_TRUE(manager.StartSend(TDCCEntry::dkTSend, h.Home.File("a.bin"), "bob", 0, h.Server));
    // Cancels bob's row, so row 0 is an active upload and row 1 is inactive.
    manager.CancelRow(1);
    TDCCManagerView view(&manager);
    view.resize(700, 200);
    view.show();
    ASSERT_EQ(view.List()->model()->rowCount(), 2);
    EXPECT_EQ(view.List()->model()->index(0, TDCCManager::colFile).data().toString(), "a.bin");
    EXPECT_EQ(view.List()->model()->index(1, TDCCManager::colNick).data().toString(), "bob");
    view.List()->setCurrentIndex(view.List()->model()->index(0, 0));
    // An active row can be cancelled but its file not opened yet; for the cancelled row it is the
    // other way round.
    EXPECT_EQ(MenuItems(view.MenuForCurrent()),
              (std::vector<std::string>{"Cancel job", "Clear completed/inactive jobs", "Open file (off)", "Open folder"}));
    view.List()->setCurrentIndex(view.List()->model()->index(1, 0));
    EXPECT_EQ(MenuItems(view.MenuForCurrent()),
              (std::vector<std::string>{"Cancel job (off)", "Clear completed/inactive jobs", "Open file", "Open folder"}));
    // The second action removes the cancelled row, leaving only zed's upload.
    view.MenuForCurrent()->actions()[1]->trigger();
    EXPECT_EQ(view.List()->model()->rowCount(), 1);
}

TEST(DCCManagerView, RowsSayTheirDirectionAndTheirRatesAreNeverCut)
{
    TSessionHarness h;
    h.LogIn();
    TTwoTransfers t(h);
    ASSERT_TRUE(t.Start());
    TDCCManagerView view(&t.Manager);
    view.resize(900, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QAbstractItemModel* rows = view.List()->model();
    EXPECT_EQ(rows->headerData(TDCCManager::colDirection, Qt::Horizontal).toString(), "Direction");
    // Rows come in the order the transfers were started: the upload first.
    EXPECT_EQ(rows->index(0, TDCCManager::colDirection).data().toString(), "Upload");
    EXPECT_EQ(rows->index(1, TDCCManager::colDirection).data().toString(), "Download");
    // Each with its arrow: what the row shows differs beyond the word.
    const QImage up = view.List()->grab(view.List()->visualRect(rows->index(0, TDCCManager::colDirection))).toImage();
    const QImage down = view.List()->grab(view.List()->visualRect(rows->index(1, TDCCManager::colDirection))).toImage();
    // The two cells' pixels must differ, so each cell draws more than the same picture.
    EXPECT_NE(up, down);

    // Rates are in the unit that fits, and the column is wide enough to read them.
    const QFontMetrics metrics = view.List()->fontMetrics();
    for (int row = 0; row < 2; ++row) {
        const QString rate = rows->index(row, TDCCManager::colRate).data().toString();
        // A number with exactly two decimals, a space, then K, M or G and B/s.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d [KMG]B/s$")).match(rate).hasMatch()) << rate.toStdString();
        // Eight pixels over the text's advance leave room for the cell's margins.
        EXPECT_GE(view.List()->columnWidth(TDCCManager::colRate), metrics.horizontalAdvance(rate) + 8) << rate.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral(" at \\d+\\.\\d\\d [KMG]B/s$"))
                        .match(rows->index(row, TDCCManager::colStatus).data().toString())
                        .hasMatch());
    }
    // Values just under 1024 and 1024 × 1024 are taken as the widest rate strings; the column must
    // fit each of them too.
    for (const std::string& widest : {FormatRate(1023.99 * 1024), FormatRate(1023.99)})
        EXPECT_GE(view.List()->columnWidth(TDCCManager::colRate),
                  metrics.horizontalAdvance(QString::fromStdString(widest)) + 8);
}

TEST(DCCRequestDialog, TheSaveAsFieldShowsAWholePath)
{
    TDCCRequest request = OfferFromZed("holiday photos 2026 part 2 of 3.zip",
                                       "/home/someone/Downloads/DCC/from-zed/holiday photos 2026 part 2 of 3.zip");
    TDCCRequestDialog dialog(request, true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* saveAs = dialog.findChild<QLineEdit*>("SaveAs");
    ASSERT_TRUE(saveAs);
    // The field is at least as wide as its whole text, so no part of the path is scrolled out of
    // view.
    EXPECT_GE(saveAs->width(), saveAs->fontMetrics().horizontalAdvance(saveAs->text()));
    dialog.reject();
}

TEST(DCCRequestDialog, AcceptReturnsThePathAndTheWarningChoice)
{
    // The name holds HTML tags, so a label in rich-text mode would draw it bold rather than show
    // it as typed.
    TDCCRequest request = OfferFromZed("<b>song</b>.mp3", "/tmp/song.mp3");
    TDCCRequestDialog dialog(request, true);
    EXPECT_EQ(dialog.windowTitle(), "DCC File Request");
    // The offered name is shown as it is, never as markup.
    bool nameShown = false;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        nameShown |= l->text() == "<b>song</b>.mp3" && l->textFormat() == Qt::PlainText;
    EXPECT_TRUE(nameShown);
    dialog.findChild<QLineEdit*>("SaveAs")->setText("/tmp/other.mp3");
    dialog.findChild<QCheckBox*>()->setChecked(true);
    // Run blocks in its own event loop; a zero-delay timer clicks Accept once that loop is
    // running.
    QTimer::singleShot(0, &dialog, [&] {
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == "Accept")
                b->click();
    });
    EXPECT_EQ(dialog.Run(), TDialogs::daAccept);
    // Run writes the edited path and the box's choice back into the request; ticking the box
    // cleared ShowWarning.
    EXPECT_EQ(request.SavePath, "/tmp/other.mp3");
    EXPECT_FALSE(request.ShowWarning);
}

TEST(DCCChatView, ShowsThePartnerAndFollowsTheLabel)
{
    TSessionHarness h;
    h.LogIn();
    TDCCChatForm* chat = h.Main->OpenDCCChatWindow(h.Server, "zed");
    // Create returns a plain widget, which unique_ptr frees; the cast to TDCCChatView follows.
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
    // Lines end with CRLF. More, with .Who after it, becomes a submenu with one item; $1 takes the
    // partner's nick and $me the user's own.
    h.Home.Write("message.pop", "Greet,:hi $1\r\nMore\r\n.Who,:/quote WHOIS $me\r\n");
    h.LogIn();
    TDCCChatForm* offer = h.Main->OpenDCCChatWindow(h.Server, "bob");
    TDCCChatForm* accept = h.Main->OpenDCCChatWindow(h.Server, "alice");
    // The window for alice connects over loopback to the port bob's window listens on, so the two
    // windows talk to each other.
    accept->Connect("127.0.0.1", offer->Listen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return offer->Connected() && accept->Connected(); }, 20000));
    std::unique_ptr<QWidget> view(TDCCChatView::Create(offer, nullptr));
    auto* menu = static_cast<TDCCChatView*>(view.get())->Output()->findChild<QMenu*>(QStringLiteral("OutputPopup"));
    ASSERT_TRUE(menu);
    // Menus are built when they are about to show; emitting the signal fills this one without
    // opening it.
    Q_EMIT menu->aboutToShow();
    ASSERT_EQ(MenuItems(menu), (std::vector<std::string>{"Greet", "More"}));
    QMenu* more = menu->actions()[1]->menu();
    ASSERT_TRUE(more && more->actions().size() == 1);

    // Text goes over the chat with the partner's nick put in, shown as our own line.
    menu->actions()[0]->trigger();
    // The other end shows the line under its own partner's nick, with bob put in for $1.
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
    // 65280 is 0x00FF00 and 255 is 0x0000FF; the checks below read them as green and red, so the
    // low byte is red.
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
    // Logging must have started before a line is added, or the line never reaches the file.
    ASSERT_TRUE(chat->Log->Logging());
    chat->Output.AddFg(ColourOf(clOutputFg), "a line for the log");
    view->Action("mnuStopLogging")->trigger();
    EXPECT_FALSE(chat->Log->Logging());
    QFile log(QString::fromStdString(chat->Log->FileName()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("a line for the log"));

    // The first call moves the frame out as a top-level window that stays on top; the second puts
    // it back in the main window.
    view->ToggleStayOnTop();
    EXPECT_TRUE(frame->isWindow());
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    view->ToggleStayOnTop();
    EXPECT_FALSE(frame->isWindow());
}

// Not a check: the DCC manager of the main window with an upload and a download under way,
// saved for review when NIMBAL_SCREENSHOT_DIR is set (scripts/screenshot runs it under Xvfb).
TEST(ScreenshotDCCManager, AnUploadAndADownload)
{
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "NIMBAL_SCREENSHOT_DIR is not set";
    TSessionHarness h("[Main]\nShowDialog=0\n");
    h.LogIn();
    // The manager the window shows is the one made last.
    TTwoTransfers t(h);
    TMainWindow window(h.Main.get());
    window.setGeometry(20, 20, 1100, 620);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(t.Start());
    // Shows the manager in its dock, which the next line looks up by name.
    t.Manager.RequestShow();
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("DCCManagerDock"));
    ASSERT_TRUE(dock && dock->isVisible());
    // Sets the dock's height to 220 pixels, so both rows show.
    window.resizeDocks({dock}, {220}, Qt::Vertical);
    QTest::qWait(1200); // the rates settle over a second of the manager's own ticks
    ASSERT_TRUE(window.grab().save(dir + "/dcc-manager.png"));
}
