/*
 * Keeps a main window's three dock panels and the profile's Layout visibility keys in step, in
 * both directions, through one table that pairs each panel getter with its ini key, settings field
 * and default. TakePanelsShown copies the live dock state into a server's settings record;
 * ShowPanelsOfProfile applies the ini state to the docks.
 */
#include "ui/frame/PanelSettings.h"

#include "app/MainForm.h"
#include "app/ProfileChanges.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "ui/frame/MainWindow.h"

#include <QApplication>
#include <QDockWidget>

namespace {

struct TPanel
{
    QDockWidget* (TMainWindow::*Dock)() const;
    const char* Key;
    bool TSettings::*Field;
    bool Default;
};

const TPanel kPanels[] = {{&TMainWindow::WindowListPanel, "WindowListVisible", &TSettings::WindowListVisible, true},
                          {&TMainWindow::NotifyPanel, "NotifyVisible", &TSettings::NotifyVisible, true},
                          {&TMainWindow::ChannelMonitorPanel, "ChanMonVisible", &TSettings::ChanMonVisible, false}};

// Scans the top-level widgets for the TMainWindow whose form is the given host; nullptr when none
// matches.
TMainWindow* FrameOf(const TWindowHost* form)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TMainWindow*>(widget); window && window->Form() == form)
            return window;
    return nullptr;
}

} // namespace

void TakePanelsShown(TServerForm* server)
{
    TMainWindow* window = server ? FrameOf(server->MainForm()) : nullptr;
    if (!window)
        return;
    for (const TPanel& panel : kPanels)
        server->Settings.*panel.Field = !(window->*panel.Dock)()->isHidden();
}

void ShowPanelsOfProfile(TMainWindow* window, const std::string& profile)
{
    if (!SameProfile(profile, ActiveProfile()))
        return;
    const auto ini = IniCached(profile);
    for (const TPanel& panel : kPanels) {
        QDockWidget* dock = (window->*panel.Dock)();
        const bool shown = ini->ReadBool("Layout", panel.Key, panel.Default);
        // A dock already in the wanted state is left alone, so an unchanged key neither re-shows
        // nor raises its panel.
        if (shown == !dock->isHidden())
            continue;
        dock->setVisible(shown);
        if (shown)
            dock->raise();
    }
}
