/*
 * Builds user toolbar buttons for the main window. The dialog lists every menu command as a tree,
 * with the toolbar images as a grid of icons. Picking a command fills the action field with the
 * command's object name. Adding stores caption, hint, image and command as a new button on the
 * main window and in the toolbar file. FUsingDefault tracks whether the built-in toolbar is in
 * use. Open hides the built-in buttons while it is set, and Add, Default, Cancel and closing the
 * frame each change or settle that mode.
 */
#include "ui/dialogs/CustomizeForm.h"

#include "app/ToolbarFile.h"
#include "platform/Dialogs.h"
#include "ui/frame/MainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TCustomizeForm::TCustomizeForm(TMainWindow* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowStaysOnTopHint), FMain(mainWindow)
{
    setObjectName(QStringLiteral("CustomizeForm"));
    setWindowTitle(QStringLiteral("Customize toolbar..."));

    FCommands = new QTreeWidget(this);
    FCommands->setHeaderHidden(true);
    FIcons = new QListWidget(this);
    FIcons->setViewMode(QListView::IconMode);
    FIcons->setIconSize(QSize(24, 24));
    FIcons->setGridSize(QSize(48, 52));
    FIcons->setResizeMode(QListView::Adjust);
    FIcons->setMovement(QListView::Static);
    FCaption = new QLineEdit(this);
    FAction = new QLineEdit(this);
    FAction->setReadOnly(true);
    FHint = new QLineEdit(this);
    FPreview = new QToolButton(this);
    FPreview->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    FPreview->setIconSize(QSize(24, 24));
    FPreview->setMinimumSize(64, 56);
    FDefault = new QCheckBox(QStringLiteral("Use default toolbar buttons"), this);
    // A read-only indicator of FUsingDefault; only the code changes it.
    FDefault->setEnabled(false);

    auto* add = new QPushButton(QStringLiteral("Add button"), this);
    auto* reset = new QPushButton(QStringLiteral("Default"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    add->setObjectName(QStringLiteral("btnAdd"));
    reset->setObjectName(QStringLiteral("btnDefault"));
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Caption:"), FCaption);
    fields->addRow(QStringLiteral("Action:"), FAction);
    fields->addRow(QStringLiteral("Hint:"), FHint);
    fields->addRow(QStringLiteral("Preview:"), FPreview);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Command:"), this));
    left->addWidget(FCommands);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Icon:"), this));
    right->addWidget(FIcons, 1);
    right->addLayout(fields);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FDefault);
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(reset);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);

    connect(FCommands, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Each tree item holds its QAction as an untyped pointer, stored by FillCommands.
        auto* action = item ? static_cast<QAction*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
        // Commands without an object name leave the previous action text in place, so only named
        // commands can be chosen.
        if (action && !action->objectName().isEmpty())
            FAction->setText(action->objectName());
    });
    connect(FIcons, &QListWidget::currentRowChanged, this, &TCustomizeForm::UpdatePreview);
    connect(FCaption, &QLineEdit::textChanged, this, &TCustomizeForm::UpdatePreview);
    connect(add, &QPushButton::clicked, this, &TCustomizeForm::AddButtonClicked);
    connect(reset, &QPushButton::clicked, this, &TCustomizeForm::DefaultClicked);
    connect(cancel, &QPushButton::clicked, this, &TCustomizeForm::CancelClicked);

    FillCommands();
    FillIcons();
    resize(620, 420);
}

void TCustomizeForm::FillCommands()
{
    FCommands->clear();
    // Recursive so submenus at any depth appear as nested items; separators are skipped and "&"
    // mnemonic markers removed from the text.
    std::function<void(QMenu*, QTreeWidgetItem*)> add = [&](QMenu* menu, QTreeWidgetItem* parent) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            auto* item = new QTreeWidgetItem(parent, {action->text().remove(QLatin1Char('&'))});
            item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(action));
            item->setIcon(0, action->icon());
            if (action->menu())
                add(action->menu(), item);
        }
    };
    // Only menu bar entries that open a menu become top-level items.
    for (QAction* top : FMain->menuBar()->actions()) {
        if (!top->menu())
            continue;
        auto* item = new QTreeWidgetItem(FCommands, {top->text().remove(QLatin1Char('&'))});
        item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(top));
        add(top->menu(), item);
    }
}

void TCustomizeForm::FillIcons()
{
    FIcons->clear();
    const QList<QIcon>& images = FMain->ToolbarImages();
    for (int i = 0; i < images.size(); ++i)
        new QListWidgetItem(images[i], QString::number(i), FIcons);
}

void TCustomizeForm::UpdatePreview()
{
    const int image = FIcons->currentRow();
    // With no icon picked, or a row out of range, the preview shows no icon.
    FPreview->setIcon(image >= 0 && image < FMain->ToolbarImages().size() ? FMain->ToolbarImages()[image] : QIcon());
    FPreview->setText(FCaption->text());
}

void TCustomizeForm::Open()
{
    FUsingDefault = ToolbarUsesDefault();
    FDefault->setChecked(FUsingDefault);
    // While the built-in toolbar is in use its buttons are hidden during customizing.
    if (FUsingDefault)
        FMain->HideToolbarButtons();
    show();
    const QRect frame = FMain->frameGeometry();
    // Called after show so the dialog has its size, placing its centre on the main window's
    // centre.
    move(frame.center() - rect().center());
    raise();
    activateWindow();
}

void TCustomizeForm::AddButtonClicked()
{
    // The caption names the button's section in toolbar.irc, so brackets cannot be part of it.
    QString caption = FCaption->text().trimmed();
    // "[Join]" becomes "Join"; a caption of only brackets ends empty and is refused below.
    caption.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const QString action = FAction->text();
    if (caption.isEmpty() || action.isEmpty()) {
        Dialogs().ShowMessage("Incomplete fields!");
        return;
    }
    // Adding any button leaves default mode.
    if (FUsingDefault) {
        FUsingDefault = false;
        FDefault->setChecked(false);
    }
    TUserButton button;
    button.Caption = caption.toStdString();
    button.Hint = FHint->text().toStdString();
    // -1 when no icon is selected.
    button.Image = FIcons->currentRow();
    button.Command = action.toStdString();
    FMain->AppendUserButton(button);
    AddUserButton(button);
}

void TCustomizeForm::DefaultClicked()
{
    // Clears the user buttons from the main window and resets the toolbar file, entering default
    // mode.
    FMain->RemoveUserButtons();
    ResetToolbarToDefault();
    FUsingDefault = true;
    FDefault->setChecked(true);
}

void TCustomizeForm::CancelClicked()
{
    // In default mode the user buttons are removed and the mode is ended; buttons added in this
    // session otherwise stay.
    if (FUsingDefault) {
        FMain->RemoveUserButtons();
        FDefault->setChecked(false);
        FUsingDefault = false;
    }
    // Hidden rather than closed, so Open can show the same dialog again.
    hide();
}

void TCustomizeForm::closeEvent(QCloseEvent* event)
{
    // Closing the frame is a Cancel: the built-in buttons must not stay hidden.
    CancelClicked();
    event->accept();
}
