#pragma once

class QDialog;
class QMainWindow;
class TListWindow;

// The windows of the program's list models: "Banlist", "Network links" and "Channel
// properties". Each is a tool window of the frame, made when its model first asks to be shown;
// the property list opens as a modal dialog.
QDialog* CreateListWindow(TListWindow* model, const char* name, const char* title, QMainWindow* frame);
// Hands the three lists to windows of the frame from now on.
void CreateListWindows(QMainWindow* frame);
