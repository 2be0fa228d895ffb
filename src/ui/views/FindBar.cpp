/*
 * A find bar that turns its fields into a TFindQuery and runs it on a TTextScroller, which keeps
 * the hits and the current hit. Every edit of the text or nick, and every toggle of an option,
 * reruns the search at once. The arrow buttons and the Enter keys step through the hits, and the
 * count label shows the current position or an error. Closing ends the find in the scroller before
 * hiding the bar and emitting Closed; opening again reruns the search so the marks come back.
 */
#include "ui/views/FindBar.h"

#include "output/TextScroller.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

TFindQuery FindQueryOf(const QLineEdit* text, const QLineEdit* nick, const QCheckBox* matchCase, const QCheckBox* wholeWord,
                       const QCheckBox* regex)
{
    TFindQuery query;
    query.Text = text->text().toStdString();
    // The nick is trimmed so that stray spaces don't filter every line out; the search text is
    // kept as typed, spaces included.
    query.Nick = nick->text().trimmed().toStdString();
    query.MatchCase = matchCase->isChecked();
    query.WholeWord = wholeWord->isChecked();
    query.Regex = regex->isChecked();
    return query;
}

TFindBar::TFindBar(TTextScroller* output, QWidget* parent) : QWidget(parent), FOutput(output)
{
    setObjectName(QStringLiteral("FindBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(6);
    FText = new QLineEdit(this);
    FText->setObjectName(QStringLiteral("FindText"));
    FText->setPlaceholderText(QStringLiteral("Find"));
    FText->setClearButtonEnabled(true);
    FNick = new QLineEdit(this);
    FNick->setObjectName(QStringLiteral("FindNick"));
    FNick->setPlaceholderText(QStringLiteral("only from nick"));
    FNick->setMaximumWidth(120);
    FCase = new QCheckBox(QStringLiteral("Match case"), this);
    FCase->setObjectName(QStringLiteral("FindCase"));
    FWord = new QCheckBox(QStringLiteral("Whole word"), this);
    FWord->setObjectName(QStringLiteral("FindWord"));
    FRegex = new QCheckBox(QStringLiteral("Regular expression"), this);
    FRegex->setObjectName(QStringLiteral("FindRegex"));
    FCount = new QLabel(this);
    FCount->setObjectName(QStringLiteral("FindCount"));
    // Reserves room for a four-digit count on both sides, so the layout doesn't jump while the
    // user types.
    FCount->setMinimumWidth(FCount->fontMetrics().horizontalAdvance(QStringLiteral("0000 of 0000")));
    auto button = [this](const QString& name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    QToolButton* older = button(QStringLiteral("FindOlder"), QStringLiteral("\u25B2"), QStringLiteral("Older match (Enter)"));
    QToolButton* newer = button(QStringLiteral("FindNewer"), QStringLiteral("\u25BC"), QStringLiteral("Newer match (Shift+Enter)"));
    QToolButton* close = button(QStringLiteral("FindClose"), QStringLiteral("\u2715"), QStringLiteral("Close (Escape)"));
    layout->addWidget(FText, 1);
    layout->addWidget(older);
    layout->addWidget(newer);
    layout->addWidget(FCount);
    layout->addWidget(FCase);
    layout->addWidget(FWord);
    layout->addWidget(FRegex);
    layout->addWidget(FNick);
    layout->addWidget(close);

    connect(FText, &QLineEdit::textChanged, this, &TFindBar::Search);
    connect(FNick, &QLineEdit::textChanged, this, &TFindBar::Search);
    for (QCheckBox* box : {FCase, FWord, FRegex})
        connect(box, &QCheckBox::toggled, this, &TFindBar::Search);
    connect(older, &QToolButton::clicked, this, [this] { Step(true); });
    connect(newer, &QToolButton::clicked, this, [this] { Step(false); });
    connect(close, &QToolButton::clicked, this, &TFindBar::Close);
    // The filter on both fields catches Enter and Escape before the line edits handle them.
    FText->installEventFilter(this);
    FNick->installEventFilter(this);
    // Starts hidden; Open shows it.
    hide();
}

void TFindBar::Open()
{
    show();
    FText->setFocus(Qt::ShortcutFocusReason);
    FText->selectAll();
    // Reruns an earlier query, since Close dropped its marks in the output.
    if (!FText->text().isEmpty() || !FNick->text().isEmpty())
        Search();
}

void TFindBar::Close()
{
    if (FOutput)
        FOutput->EndFind();
    hide();
    Q_EMIT Closed();
}

void TFindBar::Search()
{
    if (!FOutput)
        return;
    const TFindQuery query = FindQueryOf(FText, FNick, FCase, FWord, FRegex);
    // With neither text nor nick there is nothing to match, so the marks are dropped and the count
    // label is cleared instead of reading "No matches".
    if (query.Text.empty() && query.Nick.empty()) {
        FOutput->EndFind();
        ShowCount();
        return;
    }
    std::string error;
    // Find reports a bad query, such as an invalid regular expression, through the error string.
    FOutput->Find(query, &error);
    ShowCount(QString::fromStdString(error));
}

void TFindBar::Step(bool older)
{
    // Stepping is skipped when there are no hits, but the count is refreshed either way.
    if (FOutput && !FOutput->FindHits().empty())
        FOutput->FindStep(older);
    ShowCount();
}

QString TFindBar::CountText() const
{
    return FCount->text();
}

void TFindBar::ShowCount(const QString& error)
{
    FCount->setToolTip(error);
    // The error text goes to the tooltip and the label shows only "Invalid"; an empty error clears
    // the tooltip.
    if (!error.isEmpty()) {
        FCount->setText(QStringLiteral("Invalid"));
        return;
    }
    const size_t count = FOutput ? FOutput->FindHits().size() : 0;
    // The same emptiness test as the query's, so an empty bar shows nothing. FindIndex counts from
    // zero, so the first of three hits reads "1 of 3".
    if (FText->text().isEmpty() && FNick->text().trimmed().isEmpty())
        FCount->clear();
    else if (count == 0)
        FCount->setText(QStringLiteral("No matches"));
    else
        FCount->setText(QStringLiteral("%1 of %2").arg(FOutput->FindIndex() + 1).arg(count));
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter without Shift steps to the older match and Shift+Enter to the newer one; the
            // key is consumed so the line edit never sees it.
            Step(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
