#pragma once

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QPushButton;
class TOpsPanel;

// "Edit command...": adds, edits or deletes one operator button of a panel.
class TEditOpsBtnForm : public QDialog
{
    Q_OBJECT
public:
    enum TMode { emAdd, emEdit, emDelete };
    TEditOpsBtnForm(TOpsPanel* panel, TMode mode, QWidget* parent = nullptr);

    // Chooses a listed button (edit and delete), as picking it in the combo box does.
    void ChooseButton(int index);
    // "Save" (or "Delete"): changes the panel and closes.
    void Save();

private:
    // The panel goes with its channel window, which may close while the dialog is open.
    QPointer<TOpsPanel> FPanel;
    TMode FMode;
    int FChosen = -1;
    QComboBox* FButtons;
    QLineEdit* FCommand;
    QPushButton* FSave;
};
