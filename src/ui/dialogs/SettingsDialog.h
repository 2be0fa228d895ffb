#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QStackedWidget;
class QTreeWidget;
class TServerForm;

// The settings dialog of one server window's profile: a page tree on the left, the page on the
// right. It shows the profile as the window runs it, and "OK" writes every page back to the
// profile, reloads the window's settings and sets up every open window of that profile anew.
class TSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TSettingsDialog(TServerForm* server, QWidget* parent = nullptr);
    ~TSettingsDialog() override;

    // The page names, in the tree's order.
    QStringList PageNames() const;
    // Selects a page by name (without regard to case) and shows its name in the heading; false
    // when there is no such page.
    bool SelectPage(const QString& name);
    QString CurrentPage() const;

    // Writes every page to the profile and applies it; false (with a message shown) when the
    // profile could not be written.
    bool Apply();

    void accept() override;

    // One editable profile key (public for the page builders in the source file).
    struct TField;

private:
    void BuildPages();
    QWidget* AddPage(const QString& name);
    void Load();
    bool Save();
    QWidget* FontsPage();
    QWidget* ColoursPage();
    QWidget* FoldersPage();
    QWidget* FormatsPage();

    TServerForm* FServer;
    std::string FProfile;
    QTreeWidget* FTree;
    QStackedWidget* FPages;
    QLabel* FHeading;
    std::vector<TField*> FFields;
    // Writers of the pages that are not plain key tables (fonts, colours, folders, nicks).
    std::vector<std::function<void(class TIniFile&)>> FSavers;
    std::vector<std::function<void()>> FAfterSave;
};

// The server window whose settings the option dialogs edit: the active one, else a window
// opened on the active profile (connecting only when the profile asks for it).
TServerForm* SettingsServer(class TMainForm* main);

// Opens the modal settings dialog for a server window, on a page when one is named.
void ShowSettingsDialog(TServerForm* server, const std::string& page, QWidget* parent);
