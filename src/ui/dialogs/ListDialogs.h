#pragma once

#include <QDialog>
#include <QPointer>

#include <string>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTextBrowser;
class TMainForm;
class TServerForm;

// "Favorite channels": the profile's "Favorites" list (joined from the server window's
// Favorites button), edited here; "Join" joins the selected ones on the server window.
class TFavoritesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TFavoritesDialog(TServerForm* server, QWidget* parent = nullptr);
    QListWidget* List() const { return FList; }
    void AddChannel(const std::string& channel);
    void JoinSelected();
    void accept() override;

private:
    QPointer<TServerForm> FServer;
    std::string FProfile;
    QListWidget* FList;
    QCheckBox* FAutoClose;
};

// "Auto connect setup": the profiles opened (and connected when they ask for it) at start,
// kept in autoconn.ini.
class TAutoConnectDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TAutoConnectDialog(QWidget* parent = nullptr);
    QListWidget* List() const { return FList; }
    void AddProfile();
    void accept() override;

private:
    QListWidget* FList;
};

// The URL catcher: the web addresses shown or clicked (newest first), opened, copied or
// taken off the list.
class TUrlCatcherWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TUrlCatcherWindow(TMainForm* main, QWidget* parent = nullptr);
    QListWidget* List() const { return FList; }
    void Refresh();
    void OpenSelected();
    void CopySelected();
    void DeleteSelected();

private:
    QPointer<TMainForm> FMain;
    QListWidget* FList;
    QLabel* FStatus;
};

// The bio viewer: the bios in the program folder's "Bios" folder, one shown at a time; and
// the editor of our own bio ("user.bio"), which BIO SEND offers to others.
class TBioViewer : public QDialog
{
    Q_OBJECT
public:
    explicit TBioViewer(QWidget* parent = nullptr);
    QListWidget* List() const { return FList; }
    // Shows a bio file (selecting it when it is in the list); false when it cannot be read.
    bool ShowFile(const std::string& path);
    QString Text() const;
    void Refresh();

private:
    QListWidget* FList;
    QTextBrowser* FText;
};

class TBioEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TBioEditor(QWidget* parent = nullptr);
    QPlainTextEdit* Editor() const { return FEdit; }
    void accept() override;

private:
    QPlainTextEdit* FEdit;
};

// Bios are read at most this far: a peer sends them, and a huge one must not fill the window.
constexpr qint64 MaxBioBytes = 64 * 1024;
