#include "ui/views/ListWindowViews.h"

#include "session/ListWindows.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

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
    return dialog;
}

namespace {

// The list goes to its window from now on; the window is made the first time it is shown (most
// sessions never show it) and goes with the frame, after which the list is shown as text again.
void AttachListWindow(TListWindow* model, const char* name, const char* title, QMainWindow* frame)
{
    model->SetViewAttached(true);
    auto made = std::make_shared<QPointer<QDialog>>();
    const auto window = [=] {
        if (!*made)
            *made = CreateListWindow(model, name, title, frame);
        return made->data();
    };
    QObject::connect(model, &TListWindow::ShowRequested, frame, [window] {
        QDialog* dialog = window();
        dialog->show();
        dialog->raise();
    });
    // At most one open: another end of list while it is open refreshes it, never stacks a
    // second modal loop on the first.
    QObject::connect(model, &TListWindow::ModalRequested, frame, [window] {
        QDialog* dialog = window();
        if (dialog->isVisible())
            dialog->raise();
        else
            dialog->exec();
    });
    QObject::connect(frame, &QObject::destroyed, model, [model] {
        model->SetViewAttached(false);
        model->SetVisible(false);
    });
}

} // namespace

void CreateListWindows(QMainWindow* frame)
{
    AttachListWindow(&BanList(), "BanListWindow", "Banlist", frame);
    AttachListWindow(&LinksWindow(), "LinksWindow", "Network links", frame);
    AttachListWindow(&PropertyWindow(), "PropertyWindow", "Channel properties", frame);
}
