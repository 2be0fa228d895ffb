#include "ui/views/ListWindowViews.h"

#include "session/ListWindows.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMainWindow>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Tells the model whether its window is visible.
class TListDialog : public QDialog
{
public:
    TListDialog(TListWindow* model, QWidget* parent) : QDialog(parent), FModel(model) {}

protected:
    void showEvent(QShowEvent* event) override
    {
        FModel->SetVisible(true);
        QDialog::showEvent(event);
    }
    void hideEvent(QHideEvent* event) override
    {
        FModel->SetVisible(false);
        QDialog::hideEvent(event);
    }

private:
    TListWindow* FModel;
};

// Rows that name a picture (the ban mask) show it.
class TPictureRows : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DecorationRole && QIdentityProxyModel::data(index, TBanList::ImageRole).isValid())
            return QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton);
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

QDialog* CreateListWindow(TListWindow* model, const char* name, const char* title, QMainWindow* frame)
{
    auto* dialog = new TListDialog(model, frame);
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(QLatin1String(title));
    dialog->resize(520, 320);
    auto* layout = new QVBoxLayout(dialog);
    auto* list = new QTreeView(dialog);
    list->setObjectName(QStringLiteral("List"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    auto* rows = new TPictureRows(list);
    rows->setSourceModel(model);
    list->setModel(rows);
    list->header()->setStretchLastSection(true);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    model->SetViewAttached(true);
    QObject::connect(model, &TListWindow::ShowRequested, dialog, [dialog] {
        dialog->show();
        dialog->raise();
    });
    // At most one open: another end of list while it is open refreshes it, never stacks a
    // second modal loop on the first.
    QObject::connect(model, &TListWindow::ModalRequested, dialog, [dialog] {
        if (dialog->isVisible())
            dialog->raise();
        else
            dialog->exec();
    });
    // The window goes with the frame: from then on the lists are shown as text again.
    QObject::connect(dialog, &QObject::destroyed, model, [model] {
        model->SetViewAttached(false);
        model->SetVisible(false);
    });
    return dialog;
}

void CreateListWindows(QMainWindow* frame)
{
    CreateListWindow(&BanList(), "BanListWindow", "Banlist", frame);
    CreateListWindow(&LinksWindow(), "LinksWindow", "Network links", frame);
    CreateListWindow(&PropertyWindow(), "PropertyWindow", "Channel properties", frame);
}
