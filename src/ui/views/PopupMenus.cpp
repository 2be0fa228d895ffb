/*
 * Turns parsed popup files into Qt menus and hangs them on the output and nick-list views of
 * server, channel, query, message and DCC chat windows. Fill walks the items recursively, making a
 * submenu for each item with children and an action for the rest. It wires only leaf items that
 * have a command to the shared run callback. CreatePopupFileMenu fills its menu again from
 * PopupCached each time it is about to show. The attach functions hold their windows through
 * QPointer, so a command that arrives after its window has closed is dropped.
 */
#include "ui/views/PopupMenus.h"

#include "dcc/DCCChatForm.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/NickListView.h"
#include "ui/views/TextScrollerWidget.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QAction>
#include <QPointer>

#include <optional>

namespace {

// run is held by a shared pointer, so every action at any depth captures the pointer rather than
// its own copy of the callback.
void Fill(QMenu* menu, const std::vector<TPopupItem>& items,
          const std::shared_ptr<std::function<void(const TPopupItem&)>>& run, const QList<QIcon>& images)
{
    for (const TPopupItem& item : items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        const QString caption = QString::fromStdString(item.Caption);
        QAction* action;
        if (!item.Children.empty()) {
            QMenu* sub = menu->addMenu(caption);
            Fill(sub, item.Children, run, images);
            action = sub->menuAction();
        } else {
            action = menu->addAction(caption);
        }
        // An image index outside the list, such as a negative one, leaves the action without an
        // icon.
        if (item.Image >= 0 && item.Image < images.size())
            action->setIcon(images[item.Image]);
        // Submenu actions never run a command, even when their item has one.
        if (item.HasCommand && item.Children.empty())
            QObject::connect(action, &QAction::triggered, menu, [run, item] { (*run)(item); });
    }
}

} // namespace

void FillPopupMenuItems(QMenu* menu, const std::vector<TPopupItem>& items,
                        const std::function<void(const TPopupItem&)>& run, const QList<QIcon>& images)
{
    // Clearing first makes each fill replace the items rather than append to them.
    menu->clear();
    Fill(menu, items, std::make_shared<std::function<void(const TPopupItem&)>>(run), images);
}

void FillPopupMenu(QMenu* menu, const TPopupMenuModel& model, const std::function<void(const std::string&)>& run,
                   const QList<QIcon>& images)
{
    FillPopupMenuItems(menu, model.Items, [run](const TPopupItem& item) { run(item.Command); }, images);
}

QMenu* CreatePopupFileMenu(QWidget* parent, const char* objectName, std::function<std::string()> path,
                           std::function<void(const std::string&)> run)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(objectName));
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, parent, path = std::move(path), run = std::move(run)] {
        QList<QIcon> images;
        // Icons come from the main window only when the parent sits in one; elsewhere the items
        // show no images.
        if (auto* main = qobject_cast<TMainWindow*>(parent->window()))
            images = main->PopupImages();
        FillPopupMenu(menu, *PopupCached(path()), run, images);
    });
    return menu;
}

void AttachServerPopup(TServerForm* form, TTextScrollerWidget* output)
{
    // The server window has created its popup files when they were missing.
    const QPointer<TServerForm> server = form;
    output->SetPopupMenu(CreatePopupFileMenu(
        output, "ServerPopup", [server] { return server ? PopupFilePath(server->Profile, TPopupKind::Server) : ""; },
        [server](const std::string& command) {
            // Once the server window has closed, clicked commands are ignored.
            if (server)
                RunPopupCommand(server, TPopupKind::Server, "", command);
        }));
}

namespace {

std::optional<TPopupKind> OutputKind(const TChildForm* form)
{
    // Custom windows have no popup kind: they get no output file, and their output menu runs no
    // command.
    switch (form->Kind()) {
    case TChildForm::ckChannel: return TPopupKind::Channel;
    case TChildForm::ckQuery:
    case TChildForm::ckMessages: return TPopupKind::Query;
    case TChildForm::ckDCCChat: return TPopupKind::DCC;
    case TChildForm::ckCustom: break;
    }
    return std::nullopt;
}

} // namespace

void AttachChildPopups(TChildForm* form, TTextScrollerWidget* output, NickListView* nicks)
{
    TServerForm* owner = form->ServerWindow();
    // A window without a server window gets neither menu.
    if (!owner)
        return;
    const std::string profile = owner->Profile;
    // The output file for the window's kind, and for a channel the nick-list file too, is ensured
    // before any menu reads it.
    if (auto kind = OutputKind(form))
        EnsurePopupFile(PopupFilePath(profile, *kind));
    if (form->Kind() == TChildForm::ckChannel)
        EnsurePopupFile(PopupFilePath(profile, TPopupKind::NickList));

    const QPointer<TChildForm> child = form;
    auto* outputMenu = CreatePopupFileMenu(
        output, "OutputPopup",
        [child, profile]() -> std::string {
            auto kind = child ? OutputKind(child) : std::nullopt;
            return kind ? PopupFilePath(profile, *kind) : std::string();
        },
        [child](const std::string& command) {
            if (!child || !child->ServerWindow())
                return;
            if (auto kind = OutputKind(child))
                RunPopupCommand(child->ServerWindow(), *kind, child->WindowName, command);
        });
    output->SetPopupMenu(outputMenu);
    if (!nicks)
        return;
    auto* nickMenu = CreatePopupFileMenu(
        nicks, "NickListPopup", [profile] { return PopupFilePath(profile, TPopupKind::NickList); },
        [child](const std::string& command) {
            // Nick-list commands also receive the nicks selected at the moment the item is
            // clicked.
            if (child && child->ServerWindow() && child->NickList)
                RunPopupCommand(child->ServerWindow(), TPopupKind::NickList, child->WindowName, command,
                                child->NickList->SelectedNicks());
        });
    nicks->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(nicks, &QWidget::customContextMenuRequested, nickMenu, [nicks, nickMenu](const QPoint& pos) {
        // The position arrives in viewport coordinates, so it is mapped from the viewport; exec
        // blocks until the menu closes.
        nickMenu->exec(nicks->viewport()->mapToGlobal(pos));
    });
}

void AttachDCCChatPopup(TDCCChatForm* chat, TTextScrollerWidget* output)
{
    // The chat outlives its server window: the profile is the one it was made with.
    const std::string profile = chat->ServerWindow() ? chat->ServerWindow()->Profile : ActiveProfile();
    EnsurePopupFile(PopupFilePath(profile, TPopupKind::DCC));
    const QPointer<TDCCChatForm> window = chat;
    output->SetPopupMenu(CreatePopupFileMenu(
        output, "OutputPopup", [profile] { return PopupFilePath(profile, TPopupKind::DCC); },
        [window](const std::string& command) {
            // Commands go to the chat window itself, which still works after its server window has
            // gone.
            if (window)
                window->PopupCommand(command);
        }));
}
