/*
 * Builds the Qt widgets for a script window model and its controls, and keeps them in step with
 * the model. The constructor turns each TScriptControl into a widget through MakeWidget, which
 * tags the widget with its model in a property. Follow then redraws the widget with Show on every
 * Changed signal, and builds widgets for controls that are added later. Input goes back the other
 * way: widget signals write Caption, Items or Selection into the model and call Click. Arrange
 * lays out placed controls after changes, resizes and additions. ApplyWindowStyle moves the view
 * between a floating top-level window and a subwindow of the main window's MDI area.
 */
#include "ui/views/ScriptWindowView.h"

#include "scripting/ScriptForms.h"
#include "ui/frame/BackgroundArea.h"
#include "ui/frame/MainWindow.h"
#include "ui/platform/Colours.h"
#include "ui/platform/Icons.h"
#include "ui/views/TextScrollerWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTextEdit>

#include <algorithm>

namespace {

using K = TScriptControl::TKind;

// The dynamic property name under which each widget made here stores its model; WidgetOf and
// eventFilter find the model again by reading it.
const char* kModelProperty = "scriptControl";

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A trailing newline leaves an empty last piece, which is dropped, so "a\nb\n" gives {"a", "b"}.
// An empty text gives no lines, because its only piece is empty.
std::vector<std::string> SplitLines(const QString& text)
{
    std::vector<std::string> lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.push_back(line.toStdString());
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Joins without a trailing newline. Show compares the result with the widget's text so that it
// only resets an editor whose content really differs.
QString JoinLines(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& l : lines)
        list << Q(l);
    return list.join(QLatin1Char('\n'));
}

// A playing card: values 1-52 are the ace to the king of clubs, diamonds, hearts and spades
// in turn, a negative value shows the card's back, 0 an empty place. A selected card is
// outlined in the highlight colour.
class TCardWidget : public QWidget
{
public:
    // FCard is a QPointer, so painting just stops once the model is deleted.
    TCardWidget(TScriptControl* card, QWidget* parent) : QWidget(parent), FCard(card) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!FCard)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 2.5-pixel inset leaves room for the selection outline: a 3-pixel pen on a rectangle
        // one pixel outside r reaches exactly 2.5 pixels beyond r.
        const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        // The corner radius is a tenth of the shorter side, and at least 2. A 71x96 widget gives r
        // 66x91 and a radius of 6.6.
        const qreal radius = std::max<qreal>(2, std::min(r.width(), r.height()) / 10);
        const int value = FCard->CardValue;
        if (value == 0) {
            p.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
            p.drawRoundedRect(r, radius, radius);
        } else if (value < 0) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(0x1f, 0x3f, 0x8f));
            p.drawRoundedRect(r, radius, radius);
            const QRectF inner = r.adjusted(4, 4, -4, -4);
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(QBrush(QColor(0x6f, 0x8f, 0xdf), Qt::DiagCrossPattern));
            p.drawRoundedRect(inner, radius / 2, radius / 2);
        } else {
            static const char* const ranks[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};
            static const QChar suits[] = {QChar(0x2663), QChar(0x2666), QChar(0x2665), QChar(0x2660)};
            // Value 14 gives suit 1 and rank 0, the ace of the second suit; value 52 gives suit 3
            // and rank 12, the king of the last suit.
            const int suit = (value - 1) / 13, rank = (value - 1) % 13;
            // Suits 1 and 2, the diamonds and hearts of the class comment, are inked red.
            const QColor ink = suit == 1 || suit == 2 ? QColor(0xc0, 0x10, 0x10) : QColor(Qt::black);
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(r, radius, radius);
            const QString corner = QString::fromLatin1(ranks[rank]) + QLatin1Char('\n') + suits[suit];
            QFont small = font();
            small.setBold(true);
            // The corner font is a fifth of the card's width, and never below 8 pixels.
            small.setPixelSize(std::max(8, int(r.width() / 5)));
            p.setFont(small);
            p.setPen(ink);
            const QRectF cornerBox(r.left() + 3, r.top() + 2, r.width() / 3, r.height() / 2);
            p.drawText(cornerBox, Qt::AlignLeft | Qt::AlignTop, corner);
            // Rotating 180 degrees about the centre draws the same corner box upside down in the
            // opposite corner. save and restore keep the selection outline below unrotated.
            p.save();
            p.translate(r.center());
            p.rotate(180);
            p.translate(-r.center());
            p.drawText(cornerBox, Qt::AlignLeft | Qt::AlignTop, corner);
            p.restore();
            QFont big = font();
            // Ranks 10 to 12 are J, Q and K. Their middle shows the letter and the suit in bold,
            // so a larger divisor keeps the two glyphs inside the card.
            big.setPixelSize(std::max(10, int(std::min(r.width(), r.height()) / (rank >= 10 ? 2.6 : 2.2))));
            big.setBold(rank >= 10);
            p.setFont(big);
            const QString middle = rank >= 10 ? QString::fromLatin1(ranks[rank]) + suits[suit] : QString(suits[suit]);
            p.drawText(r, Qt::AlignCenter, middle);
        }
        // The selection outline is drawn over any face, including an empty place.
        if (FCard->CardSelected) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), radius, radius);
        }
    }

private:
    QPointer<TScriptControl> FCard;
};

// The colours a script set, on the widget's palette (children take them on unless they have
// their own); colours never set leave the desktop's.
void ShowColours(TScriptControl* c, QWidget* w)
{
    if (c->Kind == K::gkImage) // its attribute 1 is its placement
        return;
    // Attribute 1 is the background and attribute 2 the text colour; an absent value leaves that
    // part of the palette as it is.
    const std::optional<int64_t> back = c->StoredAttribute(1), text = c->StoredAttribute(2);
    if (!back && !text)
        return;
    QPalette palette = w->palette();
    if (back) {
        const QColor colour = ResolveColour(uint32_t(*back), palette);
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            palette.setColor(role, colour);
        // Plain widgets such as labels paint the Window role only when auto-fill is on.
        w->setAutoFillBackground(true);
    }
    if (text) {
        const QColor colour = ResolveColour(uint32_t(*text), palette);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, colour);
    }
    w->setPalette(palette);
}

// Attribute 4: 0 left, 1 right, 2 centre.
Qt::Alignment HorizontalAlignment(const TScriptControl* c)
{
    // An unset attribute 4 means left.
    switch (c->Attribute(4).value_or(0)) {
    case 1: return Qt::AlignRight;
    case 2: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

void ShowAlignmentAndBorder(TScriptControl* c, QWidget* w)
{
    const Qt::Alignment align = HorizontalAlignment(c);
    const bool border = c->Attribute(5).value_or(0) != 0;
    // Images are QLabels too, but they are left out here because Show gives them their own
    // alignment.
    if (auto* l = qobject_cast<QLabel*>(w); l && (c->Kind == K::gkLabel || c->Kind == K::gkPanel)) {
        l->setAlignment(align | Qt::AlignVCenter);
        if (c->Kind == K::gkPanel)
            l->setFrameShape(border ? QFrame::Box : QFrame::NoFrame);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        QTextOption option = m->document()->defaultTextOption();
        option.setAlignment(align);
        m->document()->setDefaultTextOption(option);
        m->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
    } else if (auto* r = qobject_cast<QTextEdit*>(w)) {
        if (c->Kind == K::gkRichEdit) {
            QTextOption option = r->document()->defaultTextOption();
            option.setAlignment(align);
            r->document()->setDefaultTextOption(option);
        }
        r->setFrameShape(border || c->Kind != K::gkRichEdit ? QFrame::StyledPanel : QFrame::NoFrame);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setFrame(border);
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        // Right-justified: the box stands right of its text.
        w->setLayoutDirection(align == Qt::AlignRight ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

// The page of a web browser, or what kept it from showing one.
void ShowPage(TScriptControl* c, QTextBrowser* b)
{
    // A non-empty Message is shown as plain text instead of any page.
    if (!c->Message.empty()) {
        b->setPlainText(Q(c->Message));
        return;
    }
    // Address is taken as a local file path; an empty one means no page.
    const QUrl page = c->Address.empty() ? QUrl() : QUrl::fromLocalFile(Q(c->Address));
    if (page.isEmpty())
        b->clear();
    else if (b->source() != page || b->toPlainText().isEmpty())
        b->setSource(page);
}

// An image numbers its attributes its own way: 1 placement, 2 enabled, 3 visible.
int64_t Placement(const TScriptControl* c)
{
    // Placement is 1 top, 2 bottom, 3 left, 4 right or 5 fill, as Arrange reads it; unset means 0,
    // and such a control is not arranged.
    return c->Attribute(c->Kind == K::gkImage ? 1 : 3).value_or(0);
}

bool Visible(const TScriptControl* c)
{
    return c->Attribute(c->Kind == K::gkImage ? 3 : 7).value_or(1) != 0;
}

// Shows the model's state on the widget.
void Show(TScriptControl* c, QWidget* w)
{
    // Blocks the widget's signals while model values are pushed in, so that setText, setChecked,
    // setCurrentRow and clear do not echo back through the MakeWidget handlers and fire Click.
    QSignalBlocker quiet(w);
    // Enabled is attribute 6, or 2 for images; when unset, the widget is enabled.
    w->setEnabled(c->Attribute(c->Kind == K::gkImage ? 2 : 6).value_or(1) != 0);
    w->setVisible(Visible(c));
    // The window's own geometry is handled by the constructor and ApplyWindowStyle. Each control's
    // size is kept at least 1 by 1.
    if (c->Kind != K::gkWindow)
        w->setGeometry(c->Left, c->Top, std::max(c->Width, 1), std::max(c->Height, 1));
    ShowColours(c, w);
    ShowAlignmentAndBorder(c, w);
    // A card paints itself from the model, so it only needs a repaint.
    if (c->Kind == K::gkCard) {
        w->update();
    } else if (auto* browser = qobject_cast<QTextBrowser*>(w)) {
        ShowPage(c, browser);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (c->Kind == K::gkImage) {
            // Its own numbers: 4 centred, 5 the size of its picture.
            const QPixmap picture(Q(c->Picture));
            l->setPixmap(picture);
            l->setAlignment(c->Attribute(4).value_or(1) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
            // Only unplaced images take their picture's size, because Arrange sets the geometry of
            // placed ones. This resize comes after the setGeometry above, so the picture's size
            // wins over Width and Height.
            if (c->Attribute(5).value_or(1) && !picture.isNull() && Placement(c) == 0)
                l->resize(picture.size());
        } else {
            l->setText(Q(c->Caption));
        }
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // The text is compared first, so a model change that leaves Caption as it is does not
        // reset the text or move the cursor.
        if (e->text() != Q(c->Caption))
            e->setText(Q(c->Caption));
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        // The plain-text content is compared first, so the editor is not reset when the lines have
        // not changed.
        if (m->toPlainText() != JoinLines(c->Items))
            m->setPlainText(JoinLines(c->Items));
    } else if (auto* r = qobject_cast<QTextEdit*>(w)) {
        if (r->toPlainText() != JoinLines(c->Items))
            r->setPlainText(JoinLines(c->Items));
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        b->setText(Q(c->Caption));
        b->setDefault(c->Attribute(9).value_or(0) != 0);
    } else if (auto* x = qobject_cast<QCheckBox*>(w)) {
        x->setText(Q(c->Caption));
        x->setChecked(c->Attribute(8).value_or(0) != 0);
    } else if (auto* o = qobject_cast<QRadioButton*>(w)) {
        o->setText(Q(c->Caption));
        o->setChecked(c->Attribute(8).value_or(0) != 0);
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        // The list is rebuilt on every Changed signal; with a Selection of -1, no row is current.
        list->clear();
        for (const std::string& item : c->Items)
            list->addItem(Q(item));
        list->setCurrentRow(c->Selection);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->clear();
        for (const std::string& item : c->Items)
            combo->addItem(Q(item));
        combo->setCurrentIndex(c->Selection);
        // With no item chosen, the editable field shows Caption.
        if (c->Selection < 0)
            combo->setEditText(Q(c->Caption));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(Q(c->Caption));
    }
    // The view itself is the window's widget, so its caption becomes the window title.
    if (c->Kind == K::gkWindow)
        w->setWindowTitle(Q(c->Caption));
}

// The main window's area for child windows, when there is a main window.
QMdiArea* MainArea()
{
    // Takes the MDI area of the first top-level TMainWindow it finds.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TMainWindow*>(w))
            return main->MdiArea();
    return nullptr;
}

// Border styles of a script window: 0 none, 1 single, 2 sizeable, 3 dialog, 4 tool window,
// 5 sizeable tool window.
bool Sizeable(int border)
{
    return border == 2 || border == 5;
}

Qt::WindowFlags TopLevelFlags(int border)
{
    // For example, border 4 gives Qt::Tool, 3 gives Qt::Dialog and 0 a frameless Qt::Window. Every
    // style stays on top.
    Qt::WindowFlags flags = border == 4 || border == 5 ? Qt::Tool : border == 3 ? Qt::Dialog : Qt::Window;
    if (border == 0)
        flags |= Qt::FramelessWindowHint;
    return flags | Qt::WindowStaysOnTopHint;
}

// A widget's size fixed, or free again.
void FixSize(QWidget* w, bool fixed)
{
    if (fixed) {
        // Fixes the current size, so callers resize first.
        w->setFixedSize(w->size());
    } else {
        // Removes the limits, so that a later resize is not held to the old fixed size.
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

} // namespace

// The view starts as a floating tool window that stays on top; ApplyWindowStyle may later move it
// into the main window.
TScriptWindowView::TScriptWindowView(TScriptControl* window) : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), FWindow(window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ScriptWindow"));
    // The window is at least 50x30, whatever the model says.
    setGeometry(window->Left, window->Top, std::max(window->Width, 50), std::max(window->Height, 30));
    setProperty(kModelProperty, QVariant::fromValue(static_cast<QObject*>(window)));
    // Follow also builds widgets for controls that are added to the window later.
    Follow(window, this);
    // A second Changed handler, so that window and border style changes are applied as well.
    connect(window, &TScriptControl::Changed, this, &TScriptWindowView::ApplyWindowStyle);
    for (TScriptControl* c : window->Controls())
        MakeWidget(c, this);
    // Arrange finds widgets through WidgetOf, so it runs only after all of them exist.
    Arrange(window);
    // FBorder starts at -1, so this first call always applies a style.
    ApplyWindowStyle();
    // The model goes (DestroyWindow, Free, its server window closing): so does the view.
    connect(window, &QObject::destroyed, this, [this] {
        // FClosing is set first, so closeEvent does not call CloseWindow on a model that is being
        // destroyed, and ApplyWindowStyle does nothing.
        FClosing = true;
        if (FSubWindow)
            FSubWindow->close();
        else
            close();
    });
}

void TScriptWindowView::Follow(TScriptControl* control, QWidget* widget)
{
    Show(control, widget);
    // The widget is the context of the connection, so the handler goes away with the widget.
    connect(control, &TScriptControl::Changed, widget, [this, control, widget] {
        Show(control, widget);
        // A control that moved, changed its placement or came into view: its parent's
        // placed controls make room again.
        if (TScriptControl* parent = control->ParentControl())
            Arrange(parent);
    });
    // A new child gets its widget under this one, then this control's placed children are arranged
    // again.
    connect(control, &TScriptControl::ControlAdded, widget, [this, widget, control](TScriptControl* child) {
        MakeWidget(child, widget);
        Arrange(control);
    });
}

// Builds the widget for c under parent, then recursively for c's controls. Widget kinds and model
// kinds are matched one to one.
QWidget* TScriptWindowView::MakeWidget(TScriptControl* c, QWidget* parent)
{
    QWidget* w = nullptr;
    switch (c->Kind) {
    case K::gkLabel:
    case K::gkImage:
    case K::gkPanel: {
        auto* label = new QLabel(parent);
        if (c->Kind == K::gkImage)
            label->setAlignment(Qt::AlignCenter);
        if (c->Kind == K::gkPanel)
            label->installEventFilter(this); // its placed controls follow its size
        w = label;
        break;
    }
    case K::gkCard:
        w = new TCardWidget(c, parent);
        break;
    case K::gkWeb: {
        auto* browser = new QTextBrowser(parent);
        // Links are not followed by the browser itself; the model decides through Navigate.
        browser->setOpenLinks(false);
        connect(browser, &QTextBrowser::anchorClicked, c, [c, browser](const QUrl& link) {
            // An in-page link such as "#part" only scrolls the current page.
            if (link.scheme().isEmpty() && link.path().isEmpty() && link.hasFragment()) {
                browser->scrollToAnchor(link.fragment());
                return;
            }
            // Relative links are resolved against the current page. Local files are passed on as
            // paths, anything else as a URL string.
            const QUrl url = browser->source().isEmpty() ? link : browser->source().resolved(link);
            c->Navigate((url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString());
        });
        w = browser;
        break;
    }
    case K::gkEdit: {
        auto* e = new QLineEdit(parent);
        // textEdited fires only for user edits, never for setText, so Show's updates do not write
        // back.
        connect(e, &QLineEdit::textEdited, c, [c](const QString& t) { c->Caption = t.toStdString(); });
        w = e;
        break;
    }
    case K::gkMemo: {
        auto* m = new QPlainTextEdit(parent);
        // Every change writes the whole text back as lines; Show's own setPlainText is silenced by
        // its signal blocker.
        connect(m, &QPlainTextEdit::textChanged, c, [c, m] { c->Items = SplitLines(m->toPlainText()); });
        w = m;
        break;
    }
    case K::gkRichEdit: {
        auto* r = new QTextEdit(parent);
        connect(r, &QTextEdit::textChanged, c, [c, r] { c->Items = SplitLines(r->toPlainText()); });
        w = r;
        break;
    }
    case K::gkButton: {
        auto* b = new QPushButton(parent);
        connect(b, &QPushButton::clicked, c, [c] { c->Click(); });
        w = b;
        break;
    }
    case K::gkCheckBox: {
        auto* x = new QCheckBox(parent);
        // A check box records 1 or 0 and clicks on every toggle.
        connect(x, &QCheckBox::toggled, c, [c](bool on) {
            c->Selection = on ? 1 : 0;
            c->Click();
        });
        w = x;
        break;
    }
    case K::gkRadio: {
        auto* r = new QRadioButton(parent);
        // A radio button clicks only when it becomes checked, so a sibling being unchecked in the
        // same group fires no second click.
        connect(r, &QRadioButton::toggled, c, [c](bool on) {
            c->Selection = on ? 1 : 0;
            if (on)
                c->Click();
        });
        w = r;
        break;
    }
    case K::gkListBox: {
        auto* l = new QListWidget(parent);
        // -1 is stored when no row is current.
        connect(l, &QListWidget::currentRowChanged, c, [c](int row) { c->Selection = row; });
        w = l;
        break;
    }
    case K::gkComboBox: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        // Any index change, including -1, is recorded and clicks.
        connect(combo, &QComboBox::currentIndexChanged, c, [c](int index) {
            c->Selection = index;
            c->Click();
        });
        w = combo;
        break;
    }
    case K::gkGroupBox:
        w = new QGroupBox(parent);
        // Group boxes are filtered so that their placed controls follow their size.
        w->installEventFilter(this);
        break;
    case K::gkOutput: {
        // The output widget shows the model's own output.
        auto* out = new TTextScrollerWidget(c->Output(), parent);
        w = out;
        break;
    }
    case K::gkWindow:
        // A window has no widget of its own here: the view itself is the window's widget.
        return nullptr;
    }
    w->setProperty(kModelProperty, QVariant::fromValue(static_cast<QObject*>(c)));
    Follow(c, w);
    // The widget is deleted with its model; w is the context, so the connection ends if the widget
    // goes first.
    connect(c, &QObject::destroyed, w, [w] { delete w; });
    // Cards and outputs are filtered so that a mouse release on them clicks the model.
    if (c->Kind == K::gkCard || c->Kind == K::gkOutput)
        w->installEventFilter(this);
    // Children are made before Arrange, because Arrange only places controls whose widgets exist.
    for (TScriptControl* child : c->Controls())
        MakeWidget(child, w);
    Arrange(c);
    w->show();
    return w;
}

// Searches every descendant widget for the one tagged with control; the window model maps to the
// view itself.
QWidget* TScriptWindowView::WidgetOf(const TScriptControl* control) const
{
    if (control == FWindow)
        return const_cast<TScriptWindowView*>(this);
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property(kModelProperty).value<QObject*>() == control)
            return w;
    return nullptr;
}

void TScriptWindowView::Arrange(TScriptControl* parent)
{
    QWidget* container = parent ? WidgetOf(parent) : nullptr;
    if (!container)
        return;
    // contentsRect leaves out the frame. In a group box, the title's line height is also taken off
    // the top.
    QRect room = container->contentsRect();
    if (auto* group = qobject_cast<QGroupBox*>(container))
        room.setTop(room.top() + group->fontMetrics().height());
    // As the controls were made: the top ones first, then bottom, left, right, and what is
    // left to the ones that fill.
    const std::vector<TScriptControl*> controls = parent->Controls();
    // The outer loop goes by placement and the inner one keeps creation order, so every top
    // control comes before any bottom one.
    for (int placement = 1; placement <= 5; ++placement)
        for (TScriptControl* c : controls) {
            if (Placement(c) != placement || !Visible(c))
                continue;
            QWidget* w = WidgetOf(c);
            if (!w)
                continue;
            QRect r = room;
            // Sizes are clamped to the room that is left, so a later control can get 0 but never a
            // negative size.
            const int height = std::clamp(c->Height, 0, std::max(room.height(), 0));
            const int width = std::clamp(c->Width, 0, std::max(room.width(), 0));
            switch (placement) {
            case 1:
                // With a room from 0 to 199, a top control of height 30 gets 0 to 29 and the room
                // starts at 30; a bottom control of height 20 then gets 180 to 199, and the room
                // ends at 179.
                r.setHeight(height);
                room.setTop(r.bottom() + 1);
                break;
            case 2:
                r.setTop(room.bottom() + 1 - height);
                room.setBottom(r.top() - 1);
                break;
            case 3:
                r.setWidth(width);
                room.setLeft(r.right() + 1);
                break;
            case 4:
                r.setLeft(room.right() + 1 - width);
                room.setRight(r.left() - 1);
                break;
            // A fill control takes all the room that is left, and the room does not shrink.
            default:
                break;
            }
            // Geometry is set only when it differs. Resizing a panel or group box calls Arrange
            // again through eventFilter, and this check keeps that from repeating work.
            if (w->geometry() != r)
                w->setGeometry(r);
        }
}

void TScriptWindowView::ApplyWindowStyle()
{
    // FWindow turns null once the model is destroyed.
    if (!FWindow || FClosing)
        return;
    // Attribute 12 is the border style, 5 when unset. Attribute 11 equal to 1 asks for a child
    // window, which is possible only while a main window exists.
    const int border = int(FWindow->Attribute(12).value_or(5));
    QMdiArea* area = FWindow->Attribute(11).value_or(3) == 1 ? MainArea() : nullptr;
    const bool child = area != nullptr;
    // Changed fires for any attribute, so the view is restyled only when the style or the border
    // really changes.
    if (child == FChild && border == FBorder)
        return;
    // setWindowFlags hides a widget, so whether it was visible is read beforehand.
    const bool visible = isVisible() || (FSubWindow && FSubWindow->isVisible());
    const QSize size = this->size();
    if (child) {
        if (!FSubWindow) {
            // Into the main window, where the script placed it.
            setWindowFlags(Qt::Widget);
            auto* frame = new QMdiSubWindow;
            frame->setAttribute(Qt::WA_DeleteOnClose);
            frame->setWindowIcon(NimbalIcon(icProgram));
            frame->setWidget(this);
            area->addSubWindow(frame);
            frame->move(FWindow->Left, FWindow->Top);
            FSubWindow = frame;
        }
        Qt::WindowFlags flags = Qt::SubWindow;
        if (border == 0)
            flags |= Qt::FramelessWindowHint;
        else if (!Sizeable(border)) // a fixed size: a close button only
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        FSubWindow->setWindowFlags(flags);
        // Size limits are lifted before showing, so the frame can lay out at its natural size.
        FixSize(FSubWindow, false);
        FSubWindow->show();
        // The window's size is its inside, as on the desktop.
        const QSize frame = (FSubWindow->size() - this->size()).expandedTo(QSize(0, 0));
        FSubWindow->resize(size + frame);
        FixSize(FSubWindow, !Sizeable(border));
    } else {
        QPoint at = pos();
        if (QMdiSubWindow* frame = FSubWindow) {
            // Out of the main window, on top of it where it was.
            at = frame->mapToGlobal(QPoint(0, 0));
            // The view is taken out of the frame and unparented before the frame goes, so deleting
            // the frame does not take the view with it.
            frame->setWidget(nullptr);
            setParent(nullptr);
            FSubWindow = nullptr;
            if (QMdiArea* area = frame->mdiArea())
                area->removeSubWindow(frame);
            frame->deleteLater();
        }
        // Flags first, then unfix, resize and move, and fix again only at the final size.
        setWindowFlags(TopLevelFlags(border));
        FixSize(this, false);
        resize(size);
        move(at);
        FixSize(this, !Sizeable(border));
        // Shown again only if it was visible, because setWindowFlags hid it.
        if (visible)
            show();
    }
    // Remembered for the no-change check above.
    FChild = child;
    FBorder = border;
}

TScriptControl* TScriptWindowView::ButtonWith(int attribute) const
{
    if (!FWindow)
        return nullptr;
    // Searches all of the model's descendant controls and returns the first enabled (6) and
    // visible (7) button with the attribute set; unset values count as enabled and visible.
    for (TScriptControl* c : FWindow->findChildren<TScriptControl*>())
        if (c->Kind == K::gkButton && c->Attribute(attribute).value_or(0) != 0 && c->Attribute(6).value_or(1) != 0 &&
            c->Attribute(7).value_or(1) != 0)
            return c;
    return nullptr;
}

void TScriptWindowView::keyPressEvent(QKeyEvent* event)
{
    // What an edit box or list does not take: Enter for the default button, Escape for the
    // cancel button.
    const int key = event->key();
    // Return and Enter map to attribute 9 and Escape to attribute 10; any other key maps to 0 and
    // looks nothing up.
    const int attribute = key == Qt::Key_Return || key == Qt::Key_Enter ? 9 : key == Qt::Key_Escape ? 10 : 0;
    if (TScriptControl* button = attribute ? ButtonWith(attribute) : nullptr) {
        button->Click();
        event->accept();
        return;
    }
    // Without such a button, the key goes on to the default handling.
    QWidget::keyPressEvent(event);
}

void TScriptWindowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizing the view rearranges the window's own placed controls.
    Arrange(FWindow);
}

bool TScriptWindowView::eventFilter(QObject* watched, QEvent* event)
{
    // c is null for watched objects that carry no model.
    auto* c = qobject_cast<TScriptControl*>(watched->property(kModelProperty).value<QObject*>());
    // Cards and text outputs take clicks as a whole.
    if (c && event->type() == QEvent::MouseButtonRelease && (c->Kind == K::gkCard || c->Kind == K::gkOutput))
        c->Click();
    // Panels and group boxes: their placed controls follow their size.
    if (c && event->type() == QEvent::Resize && (c->Kind == K::gkPanel || c->Kind == K::gkGroupBox))
        Arrange(c);
    return QWidget::eventFilter(watched, event);
}

void TScriptWindowView::closeEvent(QCloseEvent* event)
{
    // When the user closes the window, FClosing is set before CloseWindow so that the model's
    // destroyed handler does not close the view a second time.
    if (!FClosing && FWindow) {
        FClosing = true;
        FWindow->CloseWindow(); // runs the event, frees the model, which closes this view
    }
    event->accept();
}

void InstallScriptWindowViews()
{
    // Each new window model gets a view. The subwindow is shown when the constructor already put
    // the view into the main window.
    TScriptControl::SetViewFactory([](TScriptControl* window) {
        auto* view = new TScriptWindowView(window);
        if (view->SubWindow())
            view->SubWindow()->show();
        else
            view->show();
    });
}
