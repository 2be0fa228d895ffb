#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TTextScroller;
struct TFindQuery;

// The query the fields and boxes of a find bar or search window ask for.
TFindQuery FindQueryOf(const QLineEdit* text, const QLineEdit* nick, const QCheckBox* matchCase, const QCheckBox* wholeWord,
                       const QCheckBox* regex);

// The find bar of an output (Ctrl+F): text, match case, whole word, regular expression and
// "from nick". It searches the output's stored lines as the user types; Enter goes to the next
// older match, Shift+Enter to the next newer one, Escape closes the bar and drops the marks.
class TFindBar : public QWidget
{
    Q_OBJECT
public:
    TFindBar(TTextScroller* output, QWidget* parent);

    // Shows the bar with the text field focused and selected.
    void Open();
    void Close();
    // Runs the search again (the text or an option changed).
    void Search();
    void Step(bool older);
    QLineEdit* TextField() const { return FText; }
    QString CountText() const;

Q_SIGNALS:
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowCount(const QString& error = {});

    TTextScroller* FOutput;
    QLineEdit* FText;
    QLineEdit* FNick;
    QCheckBox* FCase;
    QCheckBox* FWord;
    QCheckBox* FRegex;
    QLabel* FCount;
};
