/*
 * Dialog that adds, edits or deletes one button of an ops panel. The mode chooses whether the
 * combo box can be typed in, whether it lists the panel's buttons, the label of the save button
 * and which panel call Save makes. In edit and delete modes picking a listed button goes through
 * ChooseButton, which records its index and shows its command. Save applies the change to the
 * panel, held by a QPointer, then accepts.
 */
#include "ui/dialogs/EditOpsBtnForm.h"

#include "windows/OpsPanel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEditOpsBtnForm::TEditOpsBtnForm(TOpsPanel* panel, TMode mode, QWidget* parent)
    : QDialog(parent), FPanel(panel), FMode(mode)
{
    setObjectName(QStringLiteral("EditOpsBtnForm"));
    setWindowTitle(QStringLiteral("Edit command..."));
    FButtons = new QComboBox(this);
    FButtons->setObjectName(QStringLiteral("cbButtons"));
    // In delete mode a button can only be picked, not typed.
    FButtons->setEditable(mode != emDelete);
    FButtons->setInsertPolicy(QComboBox::NoInsert);
    // Add mode starts with an empty list; a leading "@" marks a button for ops only.
    if (mode != emAdd)
        for (const TOpsButton& b : panel->Buttons())
            FButtons->addItem(QString::fromStdString((b.OpsOnly ? "@" : "") + b.Caption));
    // Nothing is chosen at first: FChosen stays -1 until ChooseButton runs.
    FButtons->setCurrentIndex(-1);
    if (FButtons->isEditable())
        FButtons->setEditText(QString());
    FCommand = new QLineEdit(this);
    FCommand->setObjectName(QStringLiteral("edCommand"));
    FCommand->setMinimumWidth(320);
    connect(FButtons, qOverload<int>(&QComboBox::activated), this, &TEditOpsBtnForm::ChooseButton);

    FSave = new QPushButton(mode == emDelete ? QStringLiteral("Delete") : QStringLiteral("Save"), this);
    FSave->setObjectName(QStringLiteral("btnSave"));
    // In delete mode Enter does not press Delete.
    FSave->setDefault(mode != emDelete);
    FSave->setAutoDefault(mode != emDelete);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    connect(FSave, &QPushButton::clicked, this, &TEditOpsBtnForm::Save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Button caption"), FButtons);
    form->addRow(QStringLiteral("Button command"), FCommand);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FSave);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TEditOpsBtnForm::ChooseButton(int index)
{
    // A null panel or an index outside the panel's buttons keeps the previous choice.
    if (!FPanel || index < 0 || index >= FPanel->Count())
        return;
    FChosen = index;
    FButtons->setCurrentIndex(index);
    FCommand->setText(QString::fromStdString(FPanel->Button(index).Command));
}

void TEditOpsBtnForm::Save()
{
    // Its channel window closed meanwhile: there is nothing left to change.
    if (!FPanel) {
        reject();
        return;
    }
    // After a listed button is picked, this is the item's text, including any leading "@".
    const std::string caption = FButtons->currentText().toStdString();
    const std::string command = FCommand->text().toStdString();
    switch (FMode) {
    case emAdd:
        // An empty caption in add mode closes the dialog without adding.
        if (!caption.empty())
            FPanel->AddButton(caption, command);
        break;
    case emEdit:
        // FChosen is the index ChooseButton last recorded, -1 when nothing was picked.
        FPanel->EditButton(FChosen, caption, command);
        break;
    case emDelete:
        FPanel->DeleteButton(FChosen);
        break;
    }
    // Every mode ends by accepting the dialog.
    accept();
}
