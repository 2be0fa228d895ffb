// What a new user sees of the new-profile defaults: the tray icon agrees with its setting from
// the first start on.
#include "app/MainForm.h"
#include "session/ServerForm.h"
#include "settings/Ini.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPlatform.h"
#include "support/TempHome.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/frame/MainWindow.h"
#include "ui/frame/TrayIcon.h"

#include <QCheckBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

QCheckBox* TrayBox(TSettingsDialog& dialog)
{
    return dialog.findChild<QCheckBox*>(QStringLiteral("Layout/TrayIcon"));
}

// The program started on a new program folder (without the connection dialog), on a desktop
// with or without a notification area.
struct TNewUser
{
    explicit TNewUser(bool notificationArea)
    {
        Platform.NotificationArea = notificationArea;
        Home.Write("default.npf", "[Main]\nShowDialog=0\n");
        Main.Create();
        Frame = std::make_unique<TMainWindow>(&Main);
        Frame->show();
    }
    TTempHome Home;
    TScriptedDialogs Dialogs;
    TScriptedPlatform Platform;
    TMainForm Main;
    std::unique_ptr<TMainWindow> Frame;
};

} // namespace

// On a desktop with a notification area and on one without, a new profile's icon and its
// "Show in the system tray" box agree, OK for another setting keeps them so, and the box
// takes the icon with it.
TEST(TraySetting, TheIconAndItsSettingAgreeFromTheFirstStart)
{
    for (const bool area : {true, false}) {
        SCOPED_TRACE(area ? "with a notification area" : "without one");
        TNewUser user(area);
        TMainForm& main = user.Main;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(user.Frame.get()));
        TTrayIcon* tray = user.Frame->Tray();
        // The icon comes once the event loop runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tray->Active() == area; }, 10000));
        EXPECT_EQ(main.TrayActive, area);

        TServerForm* server = SettingsServer(&main);
        ASSERT_NE(server, nullptr);
        {
            TSettingsDialog dialog(server);
            ASSERT_NE(TrayBox(dialog), nullptr);
            EXPECT_EQ(TrayBox(dialog)->isChecked(), area);
            dialog.findChild<QCheckBox*>(QStringLiteral("Layout/Timestamps"))->setChecked(true);
            ASSERT_TRUE(dialog.Apply());
        }
        EXPECT_EQ(tray->Active(), area);
        EXPECT_EQ(IniRead(user.Home.File("default.npf"), "Layout", "TrayIcon", ""), area ? "1" : "0");

        for (const bool wanted : {!area, area}) {
            TSettingsDialog dialog(server);
            TrayBox(dialog)->setChecked(wanted);
            ASSERT_TRUE(dialog.Apply());
            // Where there is no notification area there is nothing to show, whatever is asked.
            EXPECT_EQ(tray->Active(), wanted && area) << "asked " << wanted;
            EXPECT_EQ(main.TrayActive, wanted && area);
        }
        user.Frame->close();
    }
}
