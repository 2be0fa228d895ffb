/*
 * Puts the user's own entries on the main menu bar from the cached main popup model of the active
 * server's profile, or of the active profile without a server. Refresh runs at construction, when
 * the form adds or activates a window, and when the frame window itself is activated, and rebuilds
 * only when the file path or model changed. Each entry runs its command through RunMainMenuCommand
 * with the active server and the active window's name.
 */
#include "ui/frame/UserMenus.h"

#include "app/MainForm.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/PopupMenus.h"
#include "windows/NimbalForm.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

TUserMenus::TUserMenus(TMainWindow* window, TMainForm* form) : QObject(window), FWindow(window), FForm(form)
{
    // A new server window may bring another profile; the active one decides.
    connect(form, &TMainForm::WindowActivated, this, &TUserMenus::Refresh);
    connect(form, &TMainForm::WindowAdded, this, &TUserMenus::Refresh);
    // The file may have been edited elsewhere while the program was in the background.
    window->installEventFilter(this);
    Refresh();
}

bool TUserMenus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FWindow && event->type() == QEvent::WindowActivate)
        Refresh();
    // The event is only observed, never consumed, so the window still handles its own activation.
    return QObject::eventFilter(watched, event);
}

void TUserMenus::Clear()
{
    for (QAction* action : FActions) {
        FWindow->menuBar()->removeAction(action);
        // A submenu's bar action belongs to its QMenu, so the menu itself is deleted; deleteLater
        // defers both kinds of deletion to the event loop.
        if (QMenu* menu = action->menu())
            menu->deleteLater();
        else
            action->deleteLater();
    }
    FActions.clear();
}

void TUserMenus::Refresh()
{
    TServerForm* server = FForm->ActiveServerWindow();
    const std::string path = PopupFilePath(server ? server->Profile : ActiveProfile(), TPopupKind::Main);
    std::shared_ptr<const TPopupMenuModel> model = PopupCached(path);
    // Nothing is rebuilt while both the path and the model pointer are unchanged; a different
    // model for the same path still rebuilds.
    if (path == FPath && model == FModel)
        return;
    FPath = path;
    FModel = model;
    Clear();
    QMenuBar* bar = FWindow->menuBar();
    // The lambda keeps its own copy of the model pointer, so an item resolves its command by
    // caption in the model it was built from, even after FModel is replaced.
    const auto run = [this, model](const TPopupItem& item) { Run(model->CommandOfCaption(item.Caption)); };
    for (const TPopupItem& item : model->Items) {
        if (item.IsSeparator())
            continue;
        const QString caption = QString::fromStdString(item.Caption);
        QAction* action;
        if (!item.Children.empty()) {
            auto* menu = new QMenu(caption, bar);
            FillPopupMenuItems(menu, item.Children, run, FWindow->PopupImages());
            action = menu->menuAction();
        } else {
            action = new QAction(caption, bar);
            if (item.HasCommand)
                connect(action, &QAction::triggered, this, [run, item] { run(item); });
        }
        action->setObjectName(QStringLiteral("UserMenu"));
        bar->addAction(action);
        FActions << action;
    }
}

void TUserMenus::Run(const std::string& command) const
{
    TServerForm* server = FForm->ActiveServerWindow();
    TNimbalForm* active = FForm->ActiveWindow();
    std::string name;
    // A server window contributes its network name, any other window its window name; with no
    // active window the name stays empty.
    if (active && active->TabKind() == TNimbalForm::tkServer)
        name = static_cast<TServerForm*>(active)->NetworkName;
    else if (active)
        name = active->WindowName;
    RunMainMenuCommand(server, name, command);
}
