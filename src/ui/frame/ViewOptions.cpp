/*
 * Carries out the view options of a local command by installing a handler in LocalCommandSeams
 * that turns an option name and value into a change of the main window, a server view or a child
 * view. Apply tries each known option in turn and returns false only for an unknown one; a known
 * option counts as handled even when its view is missing or the value is unusable. DEFPOS also
 * writes its state to the main ini file.
 */
#include "ui/frame/ViewOptions.h"

#include "app/MainForm.h"
#include "commands/LocalCommands.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "settings/IniFile.h"
#include "ui/frame/MainWindow.h"
#include "ui/views/ChannelListWindow.h"
#include "ui/views/ChildWindowView.h"
#include "ui/views/OpsPanelWidget.h"
#include "ui/views/ServerWindowView.h"
#include "windows/ChildForm.h"
#include "windows/OpsPanel.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolBar>

namespace {

// Finds the form's MDI frame and casts its content widget to TView; nullptr for a null form, a
// form without a frame, or another kind of view.
template <class TView>
TView* ViewOf(TMainWindow* main, TNimbalForm* form)
{
    QMdiSubWindow* frame = form ? main->FrameOf(form) : nullptr;
    return frame ? qobject_cast<TView*>(frame->widget()) : nullptr;
}

// The window the command ran in when it is a child window, else the active one.
TChildForm* CurrentChild(TMainWindow* main, TNimbalForm* window)
{
    if (auto* child = qobject_cast<TChildForm*>(window))
        return child;
    return qobject_cast<TChildForm*>(main->Form()->ActiveWindow());
}

// DEFPOS ON takes the active child window's bounds for every new child window; OFF stops.
void DefaultPosition(TMainWindow* main, TServerForm* server, bool on)
{
    TMainForm* form = main->Form();
    TNimbalForm* active = form->ActiveWindow();
    QMdiSubWindow* frame = active ? main->FrameOf(active) : nullptr;
    // Turning DEFPOS on needs an active frame to copy bounds from; without one nothing is written
    // or reported.
    if (on && !frame)
        return;
    TIniFile ini = IniOpen(MainIni());
    ini.WriteBool("DefWindowPos", "Active", on);
    if (on) {
        // Example: an active frame at 10,20 sized 600 by 400 stores DefX 10, DefY 20, DefW 600 and
        // DefH 400 in the layout and the ini.
        const QRect g = frame->geometry();
        form->Layout.DefX = g.x();
        form->Layout.DefY = g.y();
        form->Layout.DefW = g.width();
        form->Layout.DefH = g.height();
        ini.WriteInteger("DefWindowPos", "X", g.x());
        ini.WriteInteger("DefWindowPos", "Y", g.y());
        ini.WriteInteger("DefWindowPos", "W", g.width());
        ini.WriteInteger("DefWindowPos", "H", g.height());
    }
    // On a failed write the bounds above are already in the layout, but DefPosActive keeps its old
    // value and windows are not arranged.
    if (!IniCommit(ini)) {
        server->Output.AddBmp(13, ColourOf(clError), "Cannot write " + MainIni());
        return;
    }
    form->Layout.DefPosActive = on;
    if (on)
        form->ArrangeWindows();
    server->Output.AddBmp(12, ColourOf(clStatus), std::string("DEFPOS set ") + (on ? "ON" : "OFF"));
}

bool Apply(TMainWindow* main, TServerForm* server, TNimbalForm* window, const std::string& option,
           const std::string& value)
{
    // Any value other than exactly ON counts as off.
    const bool on = value == "ON";
    const std::pair<const char*, const char*> viewMenu[] = {
        {"TOOLBAR", "mnuToolbar"}, {"STATUSBAR", "mnuStatusbar"}, {"TABS", "mnuSwitchbar"}};
    for (const auto& [name, item] : viewMenu)
        if (option == name) {
            main->Action(QLatin1String(item))->setChecked(on);
            return true;
        }
    if (option == "CMDBAR" || option == "HEADERS" || option == "CHANLIST") {
        if (auto* view = ViewOf<TServerWindowView>(main, server)) {
            // CHANLIST toggles the server view's channel list window; CMDBAR and HEADERS both
            // toggle its tool bar.
            QWidget* part = option == "CHANLIST" ? static_cast<QWidget*>(view->ChannelListWindow()) : view->ToolBar();
            part->setVisible(on);
        }
        return true;
    }
    if (option == "TAG") {
        // TAG reaches the tool bar of every child window of the server, not only the current one.
        for (TNimbalForm* child : server->ChildWindows())
            if (auto* view = ViewOf<TChildWindowView>(main, child))
                view->ToolBar()->setVisible(on);
        return true;
    }
    if (option == "NICKLIST") {
        // Values other than LEFT or RIGHT are ignored but still count as handled.
        if (value != "LEFT" && value != "RIGHT")
            return true;
        if (auto* view = ViewOf<TChildWindowView>(main, CurrentChild(main, window)))
            view->PlaceNickList(value == "LEFT");
        return true;
    }
    if (option == "OPPANEL") {
        TChildForm* channel = CurrentChild(main, window);
        auto* view = channel && channel->Kind() == TChildForm::ckChannel ? ViewOf<TChildWindowView>(main, channel)
                                                                          : nullptr;
        auto* panel = view ? view->findChild<TOpsPanelWidget*>() : nullptr;
        if (!panel)
            return true;
        // ON shows the buttons to whoever may have them; OFF hides those [Misc] OpsPanel shows.
        if (on && panel->Panel()->PanelVisible())
            panel->show();
        else if (!on && server->Settings.OpsPanel)
            panel->hide();
        return true;
    }
    if (option == "DEFPOS") {
        DefaultPosition(main, server, on);
        return true;
    }
    return false;
}

} // namespace

void InstallViewOptions(TMainWindow* window)
{
    // The guarded pointer lets the handler outlive the window; once the window is destroyed every
    // option reports as unhandled.
    const QPointer<TMainWindow> main = window;
    LocalCommandSeams().ViewOption = [main](TServerForm* server, TNimbalForm* form, const std::string& option,
                                            const std::string& value) {
        return main && Apply(main, server, form, option, value);
    };
}
