#pragma once

// Pieces the views of server, channel and query windows share: named menu items, the
// "Logging" and "Background" menus of the system menu, the input line's look from the
// profile, the wheel with [Misc] MouseFix and a window's own menu in the menu bar.
#include "app/MainForm.h"
#include "settings/ColourScheme.h"

#include <QColor>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <string>

class QEvent;
class QWidget;
class TInputLineWidget;
class TMainForm;
class TTextScroller;
class TTextScrollerWidget;

// An item named for tests and scripts ("mnuStartLogging" ...); without run it is disabled.
QAction* AddMenuItem(QMenu* menu, const char* name, const QString& text, QObject* context, std::function<void()> run);

// A colour of the profile's "Colors", the current slot colour where it has none.
QColor ProfileColour(const std::string& profile, TColourSlot slot, const QPalette& palette);

// The input line's font and colours from the profile ("Input" fonts, clInputBG, clInputFG),
// its extra height ([Misc] EditHeightAdjust) and the main window's flat or sunken look.
void StyleInputLine(TInputLineWidget* input, const std::string& profile, int heightAdjust, const TWindowHost* mainForm);

// [Misc] MouseFix: a wheel notch over the output moves it two rows. True when the event was
// a wheel turn and has been taken; rest keeps what is left of a partial notch.
bool MouseFixWheel(QEvent* event, TTextScroller& output, int& rest);

// Ctrl+F anywhere in a window's view opens its output's find bar.
void AddFindShortcut(QWidget* view, TTextScrollerWidget* output);

// Puts a window's menu into the main menu bar beside the program's own, before "Window", or
// takes it out.
void ShowInMenuBar(QWidget* view, QMenu* menu, bool show);

// "Logging": "Start logging", "Stop logging" (enabled by the state when the menu opens) and
// "Save buffer...". TForm has Log, StartLoggingClick, StopLoggingClick and SaveBufferClick.
template <class TForm>
QMenu* CreateLoggingMenu(QWidget* owner, QPointer<TForm> form)
{
    auto* menu = new QMenu(QStringLiteral("Logging"), owner);
    menu->setObjectName(QStringLiteral("LoggingMenu"));
    QAction* start = AddMenuItem(menu, "mnuStartLogging", QStringLiteral("Start logging"), owner, [form] {
        if (form)
            form->StartLoggingClick();
    });
    QAction* stop = AddMenuItem(menu, "mnuStopLogging", QStringLiteral("Stop logging"), owner, [form] {
        if (form)
            form->StopLoggingClick();
    });
    AddMenuItem(menu, "mnuSaveBuffer", QStringLiteral("Save buffer..."), owner, [form] {
        if (form)
            form->SaveBufferClick();
    });
    QObject::connect(menu, &QMenu::aboutToShow, owner, [form, start, stop] {
        const bool logging = form && form->Log && form->Log->Logging();
        start->setEnabled(!logging);
        stop->setEnabled(logging);
    });
    return menu;
}

// "Background": "Select image...", "Tile", "Stretch" (ticked by the current style), "None" and
// "Use wallpaper" (the main window's picture). TForm has Background and MainForm().
template <class TForm>
QMenu* CreateBackgroundMenu(QWidget* owner, QPointer<TForm> form)
{
    auto* menu = new QMenu(QStringLiteral("Background"), owner);
    menu->setObjectName(QStringLiteral("BackgroundMenu"));
    AddMenuItem(menu, "mnuSelectImage", QStringLiteral("Select image..."), owner, [form] {
        if (form)
            form->Background.SelectImage();
    });
    QAction* tile = AddMenuItem(menu, "mnuTile", QStringLiteral("Tile"), owner, [form] {
        if (form)
            form->Background.SetStyle(2);
    });
    QAction* stretch = AddMenuItem(menu, "mnuStretch", QStringLiteral("Stretch"), owner, [form] {
        if (form)
            form->Background.SetStyle(1);
    });
    tile->setCheckable(true);
    stretch->setCheckable(true);
    AddMenuItem(menu, "mnuNoBackground", QStringLiteral("None"), owner, [form] {
        if (form)
            form->Background.None();
    });
    AddMenuItem(menu, "mnuUseWallpaper", QStringLiteral("Use wallpaper"), owner, [form] {
        if (form && form->MainForm())
            form->Background.UseWallpaper(form->MainForm()->Layout.BGImage);
    });
    QObject::connect(menu, &QMenu::aboutToShow, owner, [form, tile, stretch] {
        const int style = form ? form->Background.Style() : 0;
        tile->setChecked(style == 2);
        stretch->setChecked(style == 1);
    });
    return menu;
}
