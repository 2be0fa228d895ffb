#include "ui/frame/WindowRequests.h"

#include "commands/LocalCommands.h"
#include "ui/frame/FrameMenus.h"
#include "ui/frame/MainWindow.h"
#include "ui/frame/ViewOptions.h"
#include "ui/dialogs/ModeDialogs.h"
#include "ui/dialogs/SettingsDialog.h"

#include <QMdiSubWindow>
#include <QPointer>

void InstallWindowRequests(TMainWindow* window)
{
    const QPointer<TMainWindow> main = window;
    LocalCommandSeams().WindowRequest = [main](TNimbalForm* form, TLocalCommandSeams::TWindowRequest request) {
        QMdiSubWindow* frame = main ? main->FrameOf(form) : nullptr;
        if (!frame)
            return;
        if (request == TLocalCommandSeams::wrMaximize) {
            frame->showMaximized();
            return;
        }
        // Detaching is the frame's "Stay on top" toggle: a free window that stays on top.
        TFrameMenus* menus = frame->widget() ? frame->widget()->findChild<TFrameMenus*>() : nullptr;
        if (menus && menus->StaysOnTop() != (request == TLocalCommandSeams::wrDetach))
            menus->ToggleStayOnTop();
    };
    // /chanmode and /setup open the same dialogs as the menus and the Mode/Topic button.
    LocalCommandSeams().ChannelSettings = [main](TChildForm* channel) { ShowChannelSettings(channel, main); };
    LocalCommandSeams().Setup = [main](TServerForm* server, const std::string& page) {
        ShowSettingsDialog(server, page, main);
    };
    InstallViewOptions(window);
}
