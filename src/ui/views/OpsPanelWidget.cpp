/*
 * Shows a channel's operator buttons, taken from its window's TOpsPanel, as a column of flat push
 * buttons with a right-click menu to add, edit or delete commands. Rebuild throws away every
 * button and makes one per panel entry each time the panel reports a change. A click goes through
 * Click, which counts nested clicks and holds back any rebuild until the outermost click ends.
 * Edits run in a modal TEditOpsBtnForm.
 */
#include "ui/views/OpsPanelWidget.h"

#include "ui/dialogs/EditOpsBtnForm.h"
#include "windows/ChildForm.h"
#include "windows/OpsPanel.h"

#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

TOpsPanelWidget::TOpsPanelWidget(TChildForm* window, QWidget* parent)
    : QFrame(parent), FPanel(TOpsPanel::Of(window))
{
    setObjectName(QStringLiteral("OpsPanel"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(1, 1, 1, 1);
    FLayout->setSpacing(0);

    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("OpsPanelPop"));
    FMenu->addAction(QStringLiteral("Add command..."), this, [this] { Edit(TEditOpsBtnForm::emAdd); })
        ->setObjectName(QStringLiteral("mnuAddCommand"));
    FMenu->addAction(QStringLiteral("Edit command..."), this, [this] { Edit(TEditOpsBtnForm::emEdit); })
        ->setObjectName(QStringLiteral("mnuEditCommand"));
    FMenu->addAction(QStringLiteral("Delete command..."), this, [this] { Edit(TEditOpsBtnForm::emDelete); })
        ->setObjectName(QStringLiteral("mnuDeleteCommand"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { FMenu->popup(mapToGlobal(at)); });

    // Without a panel nothing is connected, and Rebuild only hides the frame.
    if (FPanel)
        connect(FPanel, &TOpsPanel::Changed, this, &TOpsPanelWidget::Rebuild);
    Rebuild();
}

void TOpsPanelWidget::Click(int index)
{
    if (!FPanel)
        return;
    const QPointer<TOpsPanelWidget> self(this);
    // The count rises before the command runs, so a Changed signal during it only sets
    // FRebuildPending instead of deleting the button being clicked.
    ++FClicking;
    FPanel->Click(index);
    // The channel window (and this panel with it) may have closed during the command.
    if (!self)
        return;
    // Only the outermost click, bringing the count back to zero, runs the held-back rebuild.
    if (--FClicking == 0 && FRebuildPending)
        Rebuild();
}

void TOpsPanelWidget::Rebuild()
{
    if (FClicking > 0) {
        FRebuildPending = true;
        return;
    }
    FRebuildPending = false;
    // Each layout item is taken out and its button deleted; the loop ends when takeAt returns null
    // on the empty layout.
    while (QLayoutItem* item = FLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!FPanel) {
        hide();
        return;
    }
    const bool operatorView = FPanel->OperatorView();
    for (int i = 0; i < FPanel->Count(); ++i) {
        const TOpsButton& b = FPanel->Button(i);
        auto* button = new QPushButton(QString::fromStdString(b.Caption), this);
        button->setObjectName(QStringLiteral("OpsButton%1").arg(i));
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedHeight(ButtonHeight);
        button->setToolTip(QString::fromStdString(b.Command));
        // Ops-only buttons are still made but stay hidden outside operator view, so button i
        // always matches panel entry i.
        button->setVisible(!b.OpsOnly || operatorView);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, button](const QPoint& at) { FMenu->popup(button->mapToGlobal(at)); });
        // The index is captured by value, so each button clicks the entry it was made for.
        connect(button, &QPushButton::clicked, this, [this, i] { Click(i); });
        FLayout->addWidget(button);
    }
    setVisible(FPanel->PanelVisible());
}

void TOpsPanelWidget::Edit(int mode)
{
    if (!FPanel)
        return;
    // On the heap: the channel window may close while the dialog is open, taking this widget,
    // and the dialog as its child, with it.
    const QPointer<TEditOpsBtnForm> dialog = new TEditOpsBtnForm(FPanel, TEditOpsBtnForm::TMode(mode), window());
    dialog->exec();
    // If the window closed during exec, the guarded pointer is null and the delete does nothing.
    delete dialog.data();
}
