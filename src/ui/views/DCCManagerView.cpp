/*
 * Shows the shared DCC transfer model as a flat, single-selection list inside a dock at the bottom
 * of the main window. TTransferDelegate draws the progress column as a style progress bar and puts
 * an arrow icon in the direction column, reading the model's PercentRole and SendRole.
 * TDCCManagerView builds the list and passes context-menu actions and double-clicks back to the
 * model by row number. CreateDCCManagerDock creates the dock hidden and shows it whenever the
 * model emits ShowRequested.
 */
#include "ui/views/DCCManagerView.h"

#include "dcc/DCCManager.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The progress column as a bar with its percentage; the direction with an arrow, up for an
// upload, down for a download.
class TTransferDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Only the progress column is painted by hand; every other column falls through to the default
    // painting. The bar takes its fill from PercentRole on a 0..100 scale and its caption from the
    // display text, so a cell with percent 42 and text "42%" draws a bar 42 percent full with that
    // caption.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != TDCCManager::colProgress) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionProgressBar bar;
        // The inset of one pixel left and right and two above and below keeps the bars of
        // neighbouring rows from touching.
        bar.rect = option.rect.adjusted(1, 2, -1, -2);
        bar.minimum = 0;
        bar.maximum = 100;
        bar.progress = index.data(TDCCManager::PercentRole).toInt();
        bar.text = index.data().toString();
        bar.textVisible = true;
        bar.state = option.state | QStyle::State_Horizontal;
        const QWidget* widget = option.widget;
        // Falls back to the application style when the option carries no widget.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
    }

protected:
    // The arrow goes in through the style option rather than in paint, so the default painting
    // places the icon before the text.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != TDCCManager::colDirection)
            return;
        const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
        const bool send = index.data(TDCCManager::SendRole).toBool();
        option->icon = style->standardIcon(send ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown);
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
};

} // namespace

TDCCManagerView::TDCCManagerView(TDCCManager* model, QWidget* parent) : QWidget(parent), FModel(model)
{
    setObjectName(QStringLiteral("DCCManager"));
    setWindowTitle(QStringLiteral("DCC Manager"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FList = new QTreeView(this);
    FList->setObjectName(QStringLiteral("DCCList"));
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setAlternatingRowColors(true);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setModel(model);
    FList->setItemDelegate(new TTransferDelegate(FList));
    FList->header()->setStretchLastSection(true);
    // Each column as wide as its longest usual text, so rates and sizes are never cut.
    const QFontMetrics metrics = FList->fontMetrics();
    // Measured width of a sample text plus padding; the direction column gets 40 instead of 16 to
    // leave room for the arrow icon.
    const auto width = [&](const char* sample, int extra = 16) {
        return metrics.horizontalAdvance(QLatin1String(sample)) + extra;
    };
    FList->setColumnWidth(TDCCManager::colDirection, width("Download", 40));
    FList->setColumnWidth(TDCCManager::colFile, 200);
    FList->setColumnWidth(TDCCManager::colNick, width("a-long-nick"));
    FList->setColumnWidth(TDCCManager::colSize, width("1023.99 MB"));
    FList->setColumnWidth(TDCCManager::colProgress, 110);
    FList->setColumnWidth(TDCCManager::colRate, width("1023.99 MB/s"));
    FList->setColumnWidth(TDCCManager::colTimeLeft, width("23 hr 59 min 59 sec"));
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(FList);

    // A right click on a row makes that row current first, so the menu acts on the clicked row; on
    // empty space the previous current row stays.
    connect(FList, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = FList->indexAt(at);
        if (index.isValid())
            FList->setCurrentIndex(index);
        MenuForCurrent()->popup(FList->viewport()->mapToGlobal(at));
    });
    connect(FList, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { FModel->OpenFile(index.row()); });
}

// Builds a fresh menu on each call and deletes the previous one, with every action bound to the
// row that is current at build time; with no current row that row is -1. Cancel is enabled only
// for an entry not yet finished, Open file only for a finished one and Open folder for any entry,
// while Clear is always enabled.
QMenu* TDCCManagerView::MenuForCurrent()
{
    delete FMenu;
    FMenu = new QMenu(this);
    const int row = FList->currentIndex().isValid() ? FList->currentIndex().row() : -1;
    const TDCCEntry* entry = FModel->Entry(row);
    QAction* cancel = FMenu->addAction(QStringLiteral("Cancel job"), this, [this, row] { FModel->CancelRow(row); });
    cancel->setEnabled(entry && !entry->Finished);
    FMenu->addAction(QStringLiteral("Clear completed/inactive jobs"), this, [this] { FModel->ClearFinished(); });
    FMenu->addSeparator();
    QAction* open = FMenu->addAction(QStringLiteral("Open file"), this, [this, row] { FModel->OpenFile(row); });
    open->setEnabled(entry && entry->Finished);
    QAction* folder = FMenu->addAction(QStringLiteral("Open folder"), this, [this, row] { FModel->OpenFolder(row); });
    folder->setEnabled(entry != nullptr);
    return FMenu;
}

QDockWidget* CreateDCCManagerDock(QMainWindow* frame)
{
    auto* dock = new QDockWidget(QStringLiteral("DCC Manager"), frame);
    dock->setObjectName(QStringLiteral("DCCManagerDock"));
    // The view uses the single model returned by DCCManager(); the ShowRequested signal of that
    // same object brings the dock up below.
    dock->setWidget(new TDCCManagerView(&DCCManager(), dock));
    frame->addDockWidget(Qt::BottomDockWidgetArea, dock);
    // Starts hidden; show and raise together bring it forward even when it is tabbed behind
    // another dock.
    dock->hide();
    QObject::connect(&DCCManager(), &TDCCManager::ShowRequested, dock, [dock] {
        dock->show();
        dock->raise();
    });
    return dock;
}
