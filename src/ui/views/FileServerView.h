#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QListView;
class QMenu;
class TFileServerForm;
class TInputLineWidget;
class TNimbalForm;
class TTextScrollerWidget;

// The widget of the "File Server" window: above, what the file server is, who has access and
// how to grant it; below, the sessions' traffic, the list of nicks with its menu ("User
// status...", "Disconnect user", "Server shutdown") and the input line that talks to the
// selected nick.
class TFileServerView : public QWidget
{
    Q_OBJECT
public:
    explicit TFileServerView(TFileServerForm* form, QWidget* parent = nullptr);

    // The view factory of the main window: a view for the file server window.
    static QWidget* Create(TNimbalForm* form, QWidget* parent);

    TTextScrollerWidget* Output() const { return FOutput; }
    QListView* Users() const { return FUsers; }
    TInputLineWidget* Input() const { return FInput; }
    // The explanation and the lines of who has access.
    QLabel* About() const { return FAbout; }
    QLabel* Access() const { return FAccess; }
    // The list's menu, its items enabled for the current selection.
    QMenu* UserMenu();

private:
    void UpdateAccess();

    QPointer<TFileServerForm> FForm;
    QLabel* FAbout = nullptr;
    QLabel* FAccess = nullptr;
    TTextScrollerWidget* FOutput = nullptr;
    QListView* FUsers = nullptr;
    TInputLineWidget* FInput = nullptr;
    QMenu* FMenu = nullptr;
    QAction* FStatus = nullptr;
    QAction* FDisconnect = nullptr;
};
