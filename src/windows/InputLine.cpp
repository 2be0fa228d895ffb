#include "windows/InputLine.h"

#include "output/TextScroller.h"
#include "platform/Dialogs.h"

#include <algorithm>
#include <cstdio>

namespace {

// Byte length of the first `count` characters of a UTF-8 text (a byte that does not start a
// sequence counts as one character, so other code pages work too).
size_t Utf8Prefix(const std::string& text, size_t from, size_t count)
{
    size_t pos = from;
    while (pos < text.size() && count > 0) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
            ++pos;
        --count;
    }
    return pos - from;
}

} // namespace

TInputLine::TInputLine(std::vector<std::string>& history, int& historyIndex, TTextScroller* output, QObject* parent)
    : QObject(parent), FHistory(history), FHistoryIndex(historyIndex), FOutput(output)
{
}

void TInputLine::SetText(std::string text, size_t caret)
{
    FText = std::move(text);
    FCaret = std::min(caret, FText.size());
}

void TInputLine::Assign(std::string text, size_t caret)
{
    FText = std::move(text);
    FCaret = std::min(caret, FText.size());
    Q_EMIT TextChanged();
}

char TInputLine::CodeForCtrlKey(char letter)
{
    switch (letter) {
    case 'B': case 'b': return '\x02';
    case 'K': case 'k': return '\x03';
    case 'O': case 'o': return '\x0F';
    case 'U': case 'u': return '\x1F';
    case 'I': case 'i': case 'N': case 'n': case 'R': case 'r': return '\x16';
    case 'F': case 'f': return '\x11';
    case 'S': case 's': return '\x12';
    case 'W': case 'w': return '\x13';
    case 'Y': case 'y': return '\x19';
    default: return 0;
    }
}

bool TInputLine::KeyUp(TKey key, int shift)
{
    if (key == ikEnter && (shift & ssCtrl)) {
        std::string text = FText;
        text.insert(text.begin() + std::ptrdiff_t(FCaret), '\n');
        Assign(std::move(text), FCaret + 1);
        return true;
    }
    if (shift & (ssCtrl | ssAlt))
        return false;
    switch (key) {
    case ikPageUp:
    case ikPageDown:
        // A page, as every reader expects of these keys, not a few rows.
        if (FOutput)
            FOutput->Scroll(key == ikPageUp ? TTextScroller::srPageUp : TTextScroller::srPageDown);
        return true;
    case ikEnter:
        Send();
        return true;
    case ikTab:
        Complete();
        return true;
    case ikUp:
    case ikDown:
        if (FMultiLine || FHistory.empty())
            return false;
        WalkHistory(key == ikUp ? -1 : 1);
        return true;
    default:
        return false;
    }
}

void TInputLine::Send()
{
    std::string text;
    text.swap(FText);
    Assign({});
    if (!text.empty() && OnSend)
        OnSend(text);
}

void TInputLine::Complete()
{
    // The last word: after the last space before the final character (which is not looked
    // at, so a text ending in a space completes nothing sensible).
    const size_t space = FText.size() >= 2 ? FText.rfind(' ', FText.size() - 2) : std::string::npos;
    const size_t start = space == std::string::npos ? 0 : space + 1;
    const std::string word = FText.substr(start, Utf8Prefix(FText, start, CompletionLength));
    if (word.empty() || !OnComplete)
        return;
    const std::string replacement = OnComplete(word);
    if (replacement.empty())
        return;
    Assign(FText.substr(0, start) + replacement);
}

void TInputLine::WalkHistory(int step)
{
    int size = int(FHistory.size());
    // The history may have been trimmed since the index was set.
    FHistoryIndex = std::clamp(FHistoryIndex, 0, size);
    // Edits to a recalled line survive the walk.
    if (FHistoryIndex < size)
        FHistory[size_t(FHistoryIndex)] = FText;
    FHistoryIndex += step;
    if (FHistoryIndex < 0) {
        FHistoryIndex = 0;
        Assign(FHistory.front());
    } else if (FHistoryIndex < size) {
        Assign(FHistory[size_t(FHistoryIndex)]);
    } else {
        // One step past the end parks what was typed, so Up brings it back.
        if (FHistoryIndex > size && !FText.empty())
            AppendHistory(FText);
        FHistoryIndex = int(FHistory.size());
        Assign({});
    }
}

void TInputLine::AppendHistory(const std::string& line)
{
    FHistory.push_back(line);
    if (FHistory.size() > MaxHistory)
        FHistory.erase(FHistory.begin(), FHistory.begin() + std::ptrdiff_t(FHistory.size() - MaxHistory));
    FHistoryIndex = int(FHistory.size());
}

void TInputLine::SetMultiLine(bool on)
{
    if (on == FMultiLine)
        return;
    FMultiLine = on;
    Q_EMIT MultiLineChanged();
}

void TInputLine::Delete()
{
    Assign({});
}

void TInputLine::ColorPicker()
{
    const std::optional<uint32_t> colour = Dialogs().PickColour(0xFFFFFF);
    if (!colour)
        return;
    char code[8];
    std::snprintf(code, sizeof code, "%02X%02X%02X", unsigned(*colour & 0xFF), unsigned((*colour >> 8) & 0xFF),
                  unsigned((*colour >> 16) & 0xFF));
    Assign(FText + '\x04' + code);
}
