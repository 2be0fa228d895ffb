#pragma once

#include "commands/Popups.h"

#include <QMenu>

#include <functional>
#include <string>

class TServerForm;

// Fills menu with the items of a popup file model (its old items go); each item with a command
// calls run with it.
void FillPopupMenu(QMenu* menu, const TPopupMenuModel& model, const std::function<void(const std::string&)>& run,
                   const QList<QIcon>& images = {});

// The same for a list of items; run gets the clicked item.
void FillPopupMenuItems(QMenu* menu, const std::vector<TPopupItem>& items,
                        const std::function<void(const TPopupItem&)>& run, const QList<QIcon>& images = {});

// A right-click menu read from the popup file of a kind each time it opens (the parsed file is
// kept until it changes). path names the file at that moment; run gets the clicked command.
QMenu* CreatePopupFileMenu(QWidget* parent, const char* objectName, std::function<std::string()> path,
                           std::function<void(const std::string&)> run);

class TChildForm;
class TDCCChatForm;
class TTextScrollerWidget;
class NickListView;

// The server window's output menu.
void AttachServerPopup(TServerForm* form, TTextScrollerWidget* output);
// A channel, query or message window's output menu (by its kind at the time it opens) and its
// nick list's menu, run on the selected nicks.
void AttachChildPopups(TChildForm* form, TTextScrollerWidget* output, NickListView* nicks);
// A DCC chat window's output menu: an item with "/" runs as a command, any other is said to the
// partner with $1 as their nick; the text items work after the server window has gone.
void AttachDCCChatPopup(TDCCChatForm* chat, TTextScrollerWidget* output);
