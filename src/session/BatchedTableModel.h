#pragma once

#include <QAbstractTableModel>
#include <QTimer>

// A table whose rows may arrive by the ten thousand (a channel listing, a ban list): rows are
// stored at once, but views hear of them in batches, a few times a second, so a flood of
// replies keeps the window responsive. The core reads the stored rows; views see rowCount().
class TBatchedTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TBatchedTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Announces every stored row now.
    void Flush();

protected:
    // How many rows are stored (announced or not).
    virtual int StoredRows() const = 0;
    // A row was stored at the end: announced with the next batch.
    void RowStored();
    // Everything goes: the stored rows must be emptied between the two calls.
    void BeginClear();
    void EndClear();

private:
    int FAnnounced = 0;
    QTimer FBatch;
};
