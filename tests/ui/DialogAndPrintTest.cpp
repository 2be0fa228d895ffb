/*
 * Two dialog tests for a profile in a temporary home folder. One fills the new-connection dialog
 * from a Servers.ini, connects, and checks what reaches the model and the profile file, then
 * checks that a nick list left empty is refused. The other fills a server window with 400 lines,
 * prints it to a PDF through the loaded printing module, and counts the PDF's pages.
 */
#include "app/MainForm.h"
#include "session/NewConnection.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "ui/dialogs/NewConnectionDialog.h"
#include "ui/frame/MainWindow.h"
#include "ui/platform/Printing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

TEST(NewConnectionDialog, ConnectStoresWhatWasTypedOrAsksForTheMissingFields)
{
    TTempHome home;
    TScriptedDialogs dialogs;
    // Two networks; index 1 is Beta, whose first server uses port 6697.
    home.Write("Servers.ini", "[Networks]\nCount=2\n1=Alpha\n2=Beta\n[Alpha]\nCount=1\n1=a.example:6667\n"
                              "[Beta]\nCount=2\n1=b.example:6697\n2=b2.example:6667\n");
    TNewConnection model(home.File("me.npf"));
    model.Load();
    TNewConnectionDialog dialog(model);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    dialog.NetworkBox()->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand.
    Q_EMIT dialog.NetworkBox()->activated(1);
    EXPECT_EQ(dialog.ServerBox()->count(), 2);
    EXPECT_EQ(dialog.ServerBox()->currentText(), "b.example:6697");
    EXPECT_TRUE(dialog.TLSBox()->isChecked()); // picked a TLS port

    // Empty and blank lines are dropped, leaving two nicks, ann and ann_.
    dialog.NicknameBox()->setPlainText("\nann\n\n  \nann_\n");
    dialog.ConnectClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(model.Result().Host, "b.example");
    EXPECT_EQ(model.Result().Port, 6697);
    EXPECT_TRUE(model.Result().UseTLS);
    EXPECT_EQ(IniRead(home.File("me.npf"), "Main", "NickCount", ""), "2");
    EXPECT_EQ(IniRead(home.File("me.npf"), "Main", "Nick2", ""), "ann_");

    TNewConnectionDialog again(model);
    again.show();
    // Only blank lines: the dialog stays open and shows the missing-fields message.
    again.NicknameBox()->setPlainText("\n \n");
    again.ConnectClicked();
    EXPECT_EQ(again.result(), QDialog::Rejected);
    EXPECT_TRUE(again.isVisible());
    EXPECT_EQ(dialogs.Messages, std::vector<std::string>{TNewConnection::MissingFields});
}

TEST(Printing, ALongTranscriptGoesOnOverFurtherPages)
{
    TTempHome home;
    TScriptedDialogs dialogs;
    home.Write("default.npf", "[Main]\nShowDialog=0\n");
    TMainForm main;
    TMainWindow window(&main);
    TServerSetup setup;
    setup.Network = "Net";
    setup.Host = "irc.example.net";
    TServerForm* server = main.OpenServerWindow(setup);
    main.ActivateWindow(server, true);
    for (int i = 0; i < 400; ++i)
        server->ShowStatus("line " + std::to_string(i));

    std::string error;
    // Returns null on failure and puts the reason in error.
    TPrinting* printing = LoadPrinting({NIMBAL_PRINT_MODULE_PATH}, error);
    ASSERT_TRUE(printing) << error;
    const TPrintJob job = window.ActiveWindowPrintJob();
    EXPECT_TRUE(job.Heading.startsWith(QStringLiteral("irc.example.net.log "))) << job.Heading.toStdString();
    ASSERT_TRUE(printing->PrintToFile(QString::fromStdString(home.File("out.pdf")), job));
    QFile pdf(QString::fromStdString(home.File("out.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // "/Type /Page" also matches the start of each "/Type /Pages", so those are subtracted.
    const qsizetype pages = bytes.count("/Type /Page") - bytes.count("/Type /Pages");
    EXPECT_GE(pages, 2); // 400 lines do not fit on one page
}
