#pragma once

#include <QSyntaxHighlighter>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

// Marks misspelt words of an input line with a red wavy underline. Words are checked once the
// user pauses, not on every key, through TSpellChecker (Enchant, loaded on the first check).
// Left alone: the command word of a command line, channel names, addresses and links, words
// with digits, and the nicks IsNick knows (the channel's members).
class TSpellHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    static constexpr int PauseMs = 350;

    explicit TSpellHighlighter(QTextDocument* document);

    // Off by default; the language is a dictionary tag ("en_US"), empty for the desktop's.
    void SetEnabled(bool on, const std::string& language = {});
    bool Enabled() const { return FEnabled; }
    std::function<bool(const QString& word)> IsNick;

    struct TSpan
    {
        int Start;
        int Length;
    };
    // The misspelt words found at the last check (positions in the line's text).
    const std::vector<TSpan>& Misspelt() const { return FMisspelt; }
    // The misspelt word at a text position, if any.
    const TSpan* MisspeltAt(int position) const;
    // Checks now instead of after the pause (tests, and the context menu).
    void CheckNow();
    // The words of a line that are worth checking.
    std::vector<TSpan> Candidates(const QString& text) const;

Q_SIGNALS:
    void Checked();

protected:
    void highlightBlock(const QString& text) override;

private:
    QTimer FPause;
    bool FEnabled = false;
    std::string FLanguage;
    bool FChecking = false;
    std::vector<TSpan> FMisspelt;
};
