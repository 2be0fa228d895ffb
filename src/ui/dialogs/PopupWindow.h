#pragma once

#include "commands/PopupEditor.h"

#include <QIcon>
#include <QList>
#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;

// The "Popups" window: the five popup files in tabs, each a plain text editor with the
// formatting codes of the alias editor; Load and Save of one tab, Test shows the tab as a menu,
// Save writes them all (every window's menu reads its file anew) and closes, Cancel closes.
class TPopupWindow : public QWidget
{
    Q_OBJECT
public:
    // images: the image list item numbers refer to (the main window's popup images).
    TPopupWindow(const std::string& profile, QList<QIcon> images, QWidget* parent = nullptr);

    // The one editor (a new one when none is open).
    static TPopupWindow* Open(const std::string& profile, const QList<QIcon>& images);

    TPopupEditor& Editor() { return FEditor; }
    QTabWidget* Tabs() const { return FTabs; }
    QPlainTextEdit* Text(int tab) const { return FTexts[size_t(tab)]; }
    int CurrentTab() const;
    void InsertCode(char code);

    // Asks for a caption and a command and writes the item's line below the caret.
    void AddItemClicked();
    void LoadClicked();
    void SaveTabClicked();
    void SaveClicked();
    // Builds the current tab's menu from a test file; shown at the mouse by TestClicked.
    QMenu* BuildTestMenu();
    void TestClicked();
    void PreviewImagesClicked();
    void PrintClicked();

Q_SIGNALS:
    // Save wrote the files: menus built once (the main menu's user items) are built again.
    void Saved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateCaption();
    // Marks the lines of a tab that will not read as meant, and says why below the text.
    void MarkProblems(int tab);

    TPopupEditor FEditor;
    QList<QIcon> FImages;
    QTabWidget* FTabs;
    std::array<QPlainTextEdit*, TPopupEditor::kTabs> FTexts{};
    QMenu* FTestMenu = nullptr;
    QLabel* FProblems = nullptr;
};
