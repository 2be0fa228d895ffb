#pragma once

#include <QListView>
#include <QStyledItemDelegate>

class TNickList;

// Draws one nick-list row: the display string 2 pixels from the left and 1 from the top, in the
// colour the list decides when painting (status, ignore and notify lists), on clNickListBG;
// a selected row in the highlight colours with a focus rectangle.
class NickListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows are twice the font's point size high.
    static int rowHeight(const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The nick list of a channel window. It shows a TNickList and shares its selection model, so the
// selection, the focused row and commands that read the selected nicks agree; the list keeps
// them, and the first visible row, through joins, parts and re-ordering. Several rows can be
// selected.
class NickListView : public QListView
{
    Q_OBJECT
public:
    explicit NickListView(QWidget* parent = nullptr);

    void setNickList(TNickList* list);
    TNickList* nickList() const { return m_list; }

    // Takes clNickListBG and the row height again (the scheme or the font changed).
    void applyColours();

Q_SIGNALS:
    // A row was double-clicked (the window opens a query with that nick).
    void nickDoubleClicked(int row);
    // The mouse was released over the list (the window gives the focus back to its input line).
    void mouseReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TNickList* m_list = nullptr;
};
