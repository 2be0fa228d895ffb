/*
 * Holds back row-insertion signals. RowStored starts a single-shot timer of 100 ms unless one is
 * already running. Flush, on the timer or when called directly, announces every row from
 * FAnnounced to StoredRows() in one insert block.
 */
#include "session/BatchedTableModel.h"

TBatchedTableModel::TBatchedTableModel(QObject* parent) : QAbstractTableModel(parent)
{
    FBatch.setSingleShot(true);
    FBatch.setInterval(100);
    connect(&FBatch, &QTimer::timeout, this, &TBatchedTableModel::Flush);
}

int TBatchedTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FAnnounced;
}

void TBatchedTableModel::Flush()
{
    FBatch.stop();
    const int stored = StoredRows();
    // Nothing new since the last flush: no empty insert is signalled.
    if (stored <= FAnnounced)
        return;
    beginInsertRows({}, FAnnounced, stored - 1);
    FAnnounced = stored;
    endInsertRows();
}

void TBatchedTableModel::RowStored()
{
    if (!FBatch.isActive())
        FBatch.start();
}

void TBatchedTableModel::BeginClear()
{
    FBatch.stop();
    beginResetModel();
}

void TBatchedTableModel::EndClear()
{
    FAnnounced = StoredRows();
    endResetModel();
}
