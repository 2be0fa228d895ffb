#pragma once

#include <QSyntaxHighlighter>

// Colours the text of the alias and popup editors: the command language (command words,
// parameters and identifiers, the "|" separator) or, for stored scripts, the script language
// (keywords, strings, comments, numbers).
class TCommandHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit TCommandHighlighter(QTextDocument* document);

    bool IsScript() const { return FScript; }
    void SetScript(bool script);

protected:
    void highlightBlock(const QString& text) override;

private:
    void HighlightCommands(const QString& text);
    void HighlightScript(const QString& text);

    bool FScript = false;
};
