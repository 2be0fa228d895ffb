#include "ui/views/ListWindowViews.h"

#include "session/ListWindows.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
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
    list->setModel(model);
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
    QObject::connect(model, &TListWindow::ModalRequested, dialog, [dialog] { dialog->exec(); });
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
