#pragma once

#include <QMainWindow>

// The program's frame window. For now an empty frame with the program's name; the window
// list, tab bar, menus and child windows move in here.
class TMainFrameWidget : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainFrameWidget(QWidget* parent = nullptr);
};
