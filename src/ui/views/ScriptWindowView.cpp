#include "ui/views/ScriptWindowView.h"

#include "scripting/ScriptForms.h"
#include "ui/platform/Colours.h"
#include "ui/views/TextScrollerWidget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

namespace {

using K = TScriptControl::TKind;

const char* kModelProperty = "scriptControl";

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::vector<std::string> SplitLines(const QString& text)
{
    std::vector<std::string> lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.push_back(line.toStdString());
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

QString JoinLines(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& l : lines)
        list << Q(l);
    return list.join(QLatin1Char('\n'));
}

// Shows the model's state on the widget.
void Show(TScriptControl* c, QWidget* w)
{
    QSignalBlocker quiet(w);
    w->setEnabled(c->Attribute(c->Kind == K::gkImage ? 2 : 6).value_or(1) != 0);
    w->setVisible(c->Attribute(c->Kind == K::gkImage ? 3 : 7).value_or(1) != 0);
    if (c->Kind != K::gkWindow)
        w->setGeometry(c->Left, c->Top, std::max(c->Width, 1), std::max(c->Height, 1));
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (c->Kind == K::gkImage)
            l->setPixmap(QPixmap(Q(c->Picture)));
        else if (c->Kind == K::gkCard)
            l->setText(c->CardValue < 0 ? QStringLiteral("(face down)") : QStringLiteral("Card %1").arg(c->CardValue));
        else if (c->Kind == K::gkWeb)
            l->setText(Q(c->Address));
        else
            l->setText(Q(c->Caption));
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text() != Q(c->Caption))
            e->setText(Q(c->Caption));
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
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
        list->clear();
        for (const std::string& item : c->Items)
            list->addItem(Q(item));
        list->setCurrentRow(c->Selection);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->clear();
        for (const std::string& item : c->Items)
            combo->addItem(Q(item));
        combo->setCurrentIndex(c->Selection);
        if (c->Selection < 0)
            combo->setEditText(Q(c->Caption));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(Q(c->Caption));
    }
    if (c->Kind == K::gkWindow)
        w->setWindowTitle(Q(c->Caption));
}

} // namespace

TScriptWindowView::TScriptWindowView(TScriptControl* window) : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), FWindow(window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ScriptWindow"));
    setGeometry(window->Left, window->Top, std::max(window->Width, 50), std::max(window->Height, 30));
    setProperty(kModelProperty, QVariant::fromValue(static_cast<QObject*>(window)));
    Follow(window, this);
    for (TScriptControl* c : window->Controls())
        MakeWidget(c, this);
    // The model goes (DestroyWindow, Free, its server window closing): so does the view.
    connect(window, &QObject::destroyed, this, [this] {
        FClosing = true;
        close();
    });
}

void TScriptWindowView::Follow(TScriptControl* control, QWidget* widget)
{
    Show(control, widget);
    connect(control, &TScriptControl::Changed, widget, [control, widget] { Show(control, widget); });
    connect(control, &TScriptControl::ControlAdded, widget, [this, widget](TScriptControl* child) { MakeWidget(child, widget); });
}

QWidget* TScriptWindowView::MakeWidget(TScriptControl* c, QWidget* parent)
{
    QWidget* w = nullptr;
    switch (c->Kind) {
    case K::gkLabel:
    case K::gkCard:
    case K::gkImage:
    case K::gkWeb: {
        auto* label = new QLabel(parent);
        if (c->Kind == K::gkCard) {
            label->setFrameShape(QFrame::Box);
            label->setAlignment(Qt::AlignCenter);
        }
        if (c->Kind == K::gkImage)
            label->setAlignment(Qt::AlignCenter);
        w = label;
        break;
    }
    case K::gkEdit: {
        auto* e = new QLineEdit(parent);
        connect(e, &QLineEdit::textEdited, c, [c](const QString& t) { c->Caption = t.toStdString(); });
        w = e;
        break;
    }
    case K::gkMemo: {
        auto* m = new QPlainTextEdit(parent);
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
        connect(x, &QCheckBox::toggled, c, [c](bool on) {
            c->Selection = on ? 1 : 0;
            c->Click();
        });
        w = x;
        break;
    }
    case K::gkRadio: {
        auto* r = new QRadioButton(parent);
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
        connect(l, &QListWidget::currentRowChanged, c, [c](int row) { c->Selection = row; });
        w = l;
        break;
    }
    case K::gkComboBox: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        connect(combo, &QComboBox::currentIndexChanged, c, [c](int index) {
            c->Selection = index;
            c->Click();
        });
        w = combo;
        break;
    }
    case K::gkGroupBox:
        w = new QGroupBox(parent);
        break;
    case K::gkPanel: {
        auto* f = new QFrame(parent);
        f->setFrameShape(QFrame::Box);
        w = f;
        break;
    }
    case K::gkOutput: {
        auto* out = new TTextScrollerWidget(c->Output(), parent);
        w = out;
        break;
    }
    case K::gkWindow:
        return nullptr;
    }
    w->setProperty(kModelProperty, QVariant::fromValue(static_cast<QObject*>(c)));
    Follow(c, w);
    connect(c, &QObject::destroyed, w, [w] { delete w; });
    if (c->Kind == K::gkCard || c->Kind == K::gkOutput)
        w->installEventFilter(this);
    for (TScriptControl* child : c->Controls())
        MakeWidget(child, w);
    w->show();
    return w;
}

QWidget* TScriptWindowView::WidgetOf(const TScriptControl* control) const
{
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property(kModelProperty).value<QObject*>() == control)
            return w;
    return nullptr;
}

bool TScriptWindowView::eventFilter(QObject* watched, QEvent* event)
{
    // Cards and text outputs take clicks as a whole.
    if (event->type() == QEvent::MouseButtonRelease)
        if (auto* c = qobject_cast<TScriptControl*>(watched->property(kModelProperty).value<QObject*>()))
            c->Click();
    return QWidget::eventFilter(watched, event);
}

void TScriptWindowView::closeEvent(QCloseEvent* event)
{
    if (!FClosing && FWindow) {
        FClosing = true;
        FWindow->CloseWindow(); // runs the event, frees the model, which closes this view
    }
    event->accept();
}

void InstallScriptWindowViews()
{
    TScriptControl::SetViewFactory([](TScriptControl* window) {
        auto* view = new TScriptWindowView(window);
        view->show();
    });
}
