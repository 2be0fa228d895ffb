// A new user's first start: the new-connection dialog comes up by itself suggesting the user's
// login name, the server typed is the one the window connects to (the network box following
// it), at the first click of Connect.
#include "app/MainForm.h"
#include "session/NewConnection.h"
#include "session/ServerForm.h"
#include "support/NgircdServer.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/TempHome.h"
#include "ui/dialogs/NewConnectionDialog.h"
#include "ui/frame/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

bool Shown(const TServerForm* form, const std::string& text)
{
    for (size_t i = 0; i < form->Output.StoredCount(); ++i)
        if (form->Output.Stored(i).Text() == text)
            return true;
    return false;
}

} // namespace

// Saves first-start.png (the dialog as a new user fills it in) and first-connection.png (the
// window it opened) when NIMBAL_SCREENSHOT_DIR is set.
TEST(FirstStart, ConnectOpensTheServerTypedAndConnects)
{
    TTempHome home;
    TScriptedDialogs dialogs;
    TScriptedPlatform platform;
    platform.Login = "newbie";
    // No profile yet; the server list still offers a network the user does not want.
    home.Write("Servers.ini", "[Networks]\nCount=1\n1=Alpha\n[Alpha]\nCount=1\n1=irc.alpha.example:6697\n");
    TNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error();
    const QString dir = qEnvironmentVariable("NIMBAL_SCREENSHOT_DIR");
    const QString typed = QString::fromStdString(server.Host()) + QStringLiteral(":") + QString::number(server.Port());

    bool asked = false;
    dialogs.OnNewConnection = [&](TNewConnection& model) {
        asked = true;
        TNewConnectionDialog dialog(model);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.NicknameBox()->toPlainText(), QStringLiteral("newbie\nnewbie_"));
        dialog.ServerBox()->lineEdit()->selectAll();
        QTest::keyClicks(dialog.ServerBox()->lineEdit(), typed);
        // A plain port: the box follows what was typed, and so does the network.
        EXPECT_FALSE(dialog.TLSBox()->isChecked());
        EXPECT_EQ(dialog.NetworkBox()->currentText().toStdString(), server.Host());
        EXPECT_EQ(dialog.ServerBox()->currentText(), typed);
        if (!dir.isEmpty())
            dialog.grab().save(dir + "/first-start.png");
        dialog.ConnectClicked();
        return dialog.result() == QDialog::Accepted;
    };

    TMainForm main;
    main.Create();
    TMainWindow window(&main);
    window.setGeometry(20, 20, 1100, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.ServerWindows().empty(); }, 10000));
    EXPECT_TRUE(asked);

    TServerForm* form = main.ServerWindows().front();
    EXPECT_EQ(form->Caption(), server.Host());
    EXPECT_EQ(main.Tabs().front().Caption, server.Host());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(form, "End of MOTD"); }, 60000));
    EXPECT_EQ(form->MyNick(), "newbie");
    if (!dir.isEmpty()) {
        window.FrameOf(form)->showMaximized();
        QTest::qWait(300);
        window.grab().save(dir + "/first-connection.png");
    }
    form->DisconnectButtonClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ConnState() == 0; }, 10000));
    window.close();
}
