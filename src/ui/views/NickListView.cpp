/*
 * Paints and hosts the nick list of a channel window. NickListDelegate draws each row itself. It
 * fills the row with the highlight or with clNickListBG, then takes the text colour from the row's
 * paint colour, made readable against that background, or from the nick's own colour when the row
 * asks for one. NickListView installs the delegate and takes the TNickList as its model. It uses
 * the list's selection model in place of the one the view made, and lays rows out again whenever
 * the colours or the font change.
 */
#include "ui/views/NickListView.h"

#include "settings/ColourScheme.h"
#include "ui/platform/Colours.h"
#include "ui/platform/NickColours.h"
#include "windows/NickList.h"

#include <QEvent>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>

// Example: a 9-point font gives rows 18 pixels high, whatever the text itself measures.
int NickListDelegate::rowHeight(const QFont& font)
{
    const int points = QFontInfo(font).pointSize();
    // A font given in pixels has no point size: fall back to what the text needs.
    return points > 0 ? 2 * points : QFontMetrics(font).height() + 2;
}

void NickListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect row = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    QColor text;
    // The selection stays plain to see while the focus is back in the input line.
    if (selected) {
        painter->fillRect(row, option.palette.brush(QPalette::Active, QPalette::Highlight));
        text = option.palette.color(QPalette::Active, QPalette::HighlightedText);
    } else {
        // Unselected rows fill their own background from the scheme colour, resolved against the
        // view's palette.
        const QColor background = ResolveColour(ColourOf(clNickListBG), option.palette);
        painter->fillRect(row, background);
        // The paint colour is adjusted to stay readable on this background; when the row asks for
        // a nick colour and the palette gives a valid one for that nick, it replaces the paint
        // colour.
        const TNickColours& palette = TNickColours::For(background);
        text = palette.Readable(ResolveColour(index.data(TNickList::PaintColourRole).toUInt(), option.palette));
        if (index.data(TNickList::NickColourRole).toBool()) {
            const QColor own = palette.Of(index.data(TNickList::NickRole).toString().toStdString());
            if (own.isValid())
                text = own;
        }
    }
    painter->save();
    painter->setFont(option.font);
    painter->setPen(text);
    painter->drawText(row.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
    // A selected row also gets a focus frame drawn by the widget's style against the active
    // highlight; with no widget there is no style, and no frame is drawn.
    if (selected) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = row;
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = option.palette.color(QPalette::Active, QPalette::Highlight);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style)
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

QSize NickListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The width is the text's advance plus 4 pixels; the height is the shared row height, so the
    // hint agrees with the uniform sizes the view relies on.
    const int width = QFontMetrics(option.font).horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4;
    return QSize(width, rowHeight(option.font));
}

NickListView::NickListView(QWidget* parent)
    : QListView(parent)
{
    setItemDelegate(new NickListDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height: the view never measures 10 000 rows to lay them out.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    // A double-click on empty space gives an invalid index and emits nothing.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT nickDoubleClicked(index.row());
    });
    applyColours();
}

void NickListView::setNickList(TNickList* list)
{
    m_list = list;
    // Selection models the view made itself are not deleted by Qt when replaced.
    auto dropOwn = [this](QItemSelectionModel* model) {
        if (model && model->parent() == this)
            model->deleteLater();
    };
    // The view's own model is dropped before setModel, and the one setModel makes for the new list
    // is dropped before the list's shared model takes its place.
    dropOwn(selectionModel());
    setModel(list);
    if (list) {
        dropOwn(selectionModel());
        setSelectionModel(list->SelectionModel());
    }
}

void NickListView::applyColours()
{
    QPalette p = palette();
    const QColor background = ResolveColour(ColourOf(clNickListBG), p);
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::Text, ResolveColour(ColourOf(clNickListFG), p));
    setPalette(p);
    // The uniform row height is measured once; a new font needs a new measure.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void NickListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first, so the selection is settled before listeners react to
    // mouseReleased.
    QListView::mouseReleaseEvent(event);
    Q_EMIT mouseReleased();
}

void NickListView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        scheduleDelayedItemsLayout();
}
