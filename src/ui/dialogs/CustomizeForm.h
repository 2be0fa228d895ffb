#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QToolButton;
class QTreeWidget;
class TMainWindow;

// "Customize toolbar...": builds user buttons from the main menu's items and the tool-bar
// images, and switches back to the built-in buttons.
class TCustomizeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCustomizeForm(TMainWindow* mainWindow);

    // Shows the dialog; with the built-in buttons in use they are hidden while it is open.
    void Open();

    QTreeWidget* CommandTree() const { return FCommands; }
    QListWidget* IconList() const { return FIcons; }
    QLineEdit* CaptionEdit() const { return FCaption; }
    QLineEdit* ActionEdit() const { return FAction; }
    QLineEdit* HintEdit() const { return FHint; }
    QCheckBox* DefaultBox() const { return FDefault; }

    void AddButtonClicked();
    void DefaultClicked();
    void CancelClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FillCommands();
    void FillIcons();
    void UpdatePreview();

    TMainWindow* FMain;
    bool FUsingDefault = false;
    QTreeWidget* FCommands;
    QListWidget* FIcons;
    QLineEdit* FCaption;
    QLineEdit* FAction;
    QLineEdit* FHint;
    QToolButton* FPreview;
    QCheckBox* FDefault;
};
