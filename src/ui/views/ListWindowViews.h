#pragma once

class QDialog;
class QMainWindow;
class TListWindow;

// The windows of the program's list models: "Banlist", "Network links" and "Channel
// properties". Each is a tool window of the frame, hidden until its model asks to be shown;
// the property list opens as a modal dialog.
QDialog* CreateListWindow(TListWindow* model, const char* name, const char* title, QMainWindow* frame);
void CreateListWindows(QMainWindow* frame);
