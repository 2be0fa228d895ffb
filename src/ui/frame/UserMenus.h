#pragma once

#include "commands/Popups.h"

#include <QList>
#include <QObject>

#include <memory>

class QAction;
class QMenuBar;
class TMainForm;
class TMainWindow;

// The user part of the main menu bar: the main-menu popup file's items after the built-in
// menus, built again whenever the file (or the profile naming it) changed. An item runs the
// command of the last item of its caption in the active server window, with "$1" and "$$1"
// the active window's name.
class TUserMenus : public QObject
{
    Q_OBJECT
public:
    TUserMenus(TMainWindow* window, TMainForm* form);

    void Refresh();
    const QList<QAction*>& Actions() const { return FActions; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Clear();
    void Run(const std::string& caption) const;

    TMainWindow* FWindow;
    TMainForm* FForm;
    std::string FPath;
    std::shared_ptr<const TPopupMenuModel> FModel;
    QList<QAction*> FActions;
};
