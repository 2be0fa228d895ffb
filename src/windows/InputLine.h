#pragma once

#include <QObject>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TTextScroller;

// The input line of a server, channel or query window without its widget: the text and the
// caret, the keys acted on when released (Enter, Tab, the history walk, Page Up and Down,
// Ctrl+Enter), the formatting codes Ctrl keys insert, and the items of the input menu.
// The widget mirrors Text: it reports the user's edits with SetText and shows the
// controller's own changes when TextChanged comes.
class TInputLine : public QObject
{
    Q_OBJECT
public:
    enum TKey { ikOther, ikEnter, ikTab, ikUp, ikDown, ikPageUp, ikPageDown };
    enum TShift { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
    // A long session must not grow the history for ever.
    static constexpr size_t MaxHistory = 1000;
    // How many characters of the last word Tab completes from.
    static constexpr size_t CompletionLength = 20;
    static constexpr size_t AtEnd = std::string::npos;

    // The history belongs to the window (it outlives the widget); output is scrolled by
    // Page Up and Page Down and may be null.
    TInputLine(std::vector<std::string>& history, int& historyIndex, TTextScroller* output, QObject* parent = nullptr);

    const std::string& Text() const { return FText; }
    // Byte offset of the caret in Text.
    size_t Caret() const { return FCaret; }
    // The user edited the text in the widget.
    void SetText(std::string text, size_t caret);
    // Sets the text from here (history, completion, commands); the widget follows.
    void Assign(std::string text, size_t caret = AtEnd);

    // A key was released with the modifiers (TShift bits); true when it was acted on.
    bool KeyUp(TKey key, int shift);
    // The formatting code Ctrl with this letter inserts where the caret is, or 0; Ctrl+E and
    // Ctrl+M open the colour picker instead (IsColourKey).
    static char CodeForCtrlKey(char letter);
    static bool IsColourKey(char letter) { return letter == 'E' || letter == 'e' || letter == 'M' || letter == 'm'; }

    // Multi-line mode: five lines high; Up and Down then move inside the text.
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool on);

    // The input menu's own items (Undo, Cut, Copy, Paste and Select All act on the widget).
    void Delete();
    // Asks for a colour and appends 0x04 with it as six upper-case hex digits RRGGBB.
    void ColorPicker();

    // Appends a line to the history and points the history index past it.
    void AppendHistory(const std::string& line);
    const std::vector<std::string>& History() const { return FHistory; }
    int HistoryIndex() const { return FHistoryIndex; }

    // Enter: the whole text (lines separated by line feeds), already taken from the input.
    std::function<void(const std::string& text)> OnSend;
    // Tab: the replacement for the last word, or empty when nothing matches.
    std::function<std::string(const std::string& word)> OnComplete;

Q_SIGNALS:
    // Text or caret changed from here; the widget shows them.
    void TextChanged();
    void MultiLineChanged();

private:
    void Send();
    void Complete();
    void WalkHistory(int step);

    std::vector<std::string>& FHistory;
    int& FHistoryIndex;
    TTextScroller* FOutput;
    std::string FText;
    size_t FCaret = 0;
    bool FMultiLine = false;
};
