#include "output/TextScroller.h"
#include "settings/IniFile.h"
#include "support/ScriptedDialogs.h"
#include "windows/InputLine.h"

#include <gtest/gtest.h>

namespace {

// An input line whose Enter adds every line to the history, as the windows do.
struct TInput
{
    std::vector<std::string> History;
    int Index = 0;
    TTextScroller Output;
    TInputLine Line{History, Index, &Output};
    std::vector<std::string> Sent;

    TInput()
    {
        Line.OnSend = [this](const std::string& text) {
            Sent.push_back(text);
            Line.AppendHistory(text);
        };
    }
    void Type(const std::string& text) { Line.SetText(text, text.size()); }
    void Send(const std::string& text)
    {
        Type(text);
        Line.KeyUp(TInputLine::ikEnter, 0);
    }
    std::string Up()
    {
        Line.KeyUp(TInputLine::ikUp, 0);
        return Line.Text();
    }
    std::string Down()
    {
        Line.KeyUp(TInputLine::ikDown, 0);
        return Line.Text();
    }
};

} // namespace

TEST(InputLine, EnterSendsEverythingTypedAndEmptiesTheLine)
{
    TInput in;
    in.Type("first");
    in.Line.KeyUp(TInputLine::ikEnter, TInputLine::ssCtrl); // another line, at the caret
    EXPECT_EQ(in.Line.Text(), "first\n");
    in.Line.SetText("first\nsecond", 12);
    in.Line.KeyUp(TInputLine::ikEnter, TInputLine::ssShift);
    EXPECT_EQ(in.Sent, (std::vector<std::string>{"first\nsecond"}));
    EXPECT_EQ(in.Line.Text(), "");
    // Nothing typed: nothing sent. Alt+Enter is not acted on.
    in.Line.KeyUp(TInputLine::ikEnter, 0);
    in.Type("x");
    EXPECT_FALSE(in.Line.KeyUp(TInputLine::ikEnter, TInputLine::ssAlt));
    EXPECT_EQ(in.Sent.size(), 1u);
}

TEST(InputLine, HistoryWalk)
{
    TInput in;
    // Up on an empty history does nothing, and is left to the widget.
    in.Type("typed");
    EXPECT_FALSE(in.Line.KeyUp(TInputLine::ikUp, 0));
    EXPECT_EQ(in.Line.Text(), "typed");

    in.Send("a");
    in.Send("b");
    EXPECT_EQ(in.Up(), "b");
    EXPECT_EQ(in.Up(), "a");
    EXPECT_EQ(in.Up(), "a"); // before the first entry: the first one
    EXPECT_EQ(in.Down(), "b");
    EXPECT_EQ(in.Down(), "");
    EXPECT_EQ(in.Index, 2);

    // An edited recalled line keeps its edit.
    EXPECT_EQ(in.Up(), "b");
    EXPECT_EQ(in.Up(), "a");
    in.Type("a2");
    EXPECT_EQ(in.Down(), "b");
    EXPECT_EQ(in.History, (std::vector<std::string>{"a2", "b"}));
}

TEST(InputLine, HistoryPastTheEnd)
{
    TInput in;
    in.Send("a");
    // Down with typed text parks it as the newest entry; Up brings it back.
    in.Type("draft");
    EXPECT_EQ(in.Down(), "");
    EXPECT_EQ(in.History, (std::vector<std::string>{"a", "draft"}));
    EXPECT_EQ(in.Index, 2);
    EXPECT_EQ(in.Up(), "draft");

    // Up from past the end shows the newest entry; what was typed is not kept.
    EXPECT_EQ(in.Down(), "");
    in.Type("lost");
    EXPECT_EQ(in.Up(), "draft");
    EXPECT_EQ(in.History, (std::vector<std::string>{"a", "draft"}));

    // Down past the end with nothing typed adds nothing.
    EXPECT_EQ(in.Down(), "");
    EXPECT_EQ(in.Down(), "");
    EXPECT_EQ(in.History.size(), 2u);
}

TEST(InputLine, HistoryKeysAreLeftAloneInMultiLineModeOrWithCtrlOrAlt)
{
    TInput in;
    in.Send("a");
    in.Type("line one\nline two");
    EXPECT_FALSE(in.Line.KeyUp(TInputLine::ikUp, TInputLine::ssCtrl));
    EXPECT_FALSE(in.Line.KeyUp(TInputLine::ikDown, TInputLine::ssAlt));
    in.Line.SetMultiLine(true);
    EXPECT_FALSE(in.Line.KeyUp(TInputLine::ikUp, 0));
    EXPECT_EQ(in.Line.Text(), "line one\nline two");
}

TEST(InputLine, HistoryIsBounded)
{
    TInput in;
    for (size_t i = 0; i < TInputLine::MaxHistory + 5; ++i)
        in.Line.AppendHistory(std::to_string(i));
    EXPECT_EQ(in.History.size(), TInputLine::MaxHistory);
    EXPECT_EQ(in.History.front(), "5");
    EXPECT_EQ(in.Index, int(TInputLine::MaxHistory));
}

TEST(InputLine, TabCompletesTheLastWord)
{
    const std::vector<std::string> channels = {"#linux", "#Chat", "#chatter", "#abcdefghijklmnopqrstuvwxyz"};
    struct TCase
    {
        std::string Typed;
        std::string Completed;
    } cases[] = {
        {"#cha", "#Chat"},
        {"/join #CHAT", "/join #Chat"},
        {"hi #li", "hi #linux"},
        {"#nothing", "#nothing"},
        {"#cha ", "#cha "},          // ends in a space: the word would be "#cha "
        {"", ""},
        // Only 20 characters of the word are looked at; the whole word is replaced.
        {"#abcdefghijklmnopqrsXYZ", "#abcdefghijklmnopqrstuvwxyz"},
    };
    for (const TCase& c : cases) {
        TInput in;
        std::vector<std::string> asked;
        in.Line.OnComplete = [&](const std::string& word) {
            asked.push_back(word);
            for (const std::string& channel : channels)
                if (SameTextAscii(std::string_view(channel).substr(0, word.size()), word))
                    return channel;
            return std::string();
        };
        in.Type(c.Typed);
        in.Line.SetText(c.Typed, 0); // completion does not depend on the caret
        in.Line.KeyUp(TInputLine::ikTab, 0);
        EXPECT_EQ(in.Line.Text(), c.Completed) << c.Typed;
        if (c.Completed != c.Typed) {
            EXPECT_EQ(in.Line.Caret(), c.Completed.size()) << c.Typed;
        }
        if (c.Typed.size() > 20) {
            EXPECT_EQ(asked, std::vector<std::string>{"#abcdefghijklmnopqrs"});
        }
    }
}

TEST(InputLine, PageKeysScrollTheOutputByAPage)
{
    TInput in;
    in.Output.SetClientSize(300, 60); // four whole rows of 14 and part of a fifth
    for (int i = 0; i < 40; ++i)
        in.Output.AddFg(0, "line " + std::to_string(i));
    in.Output.BeginPaint();
    const int bottom = in.Output.BottomRow();
    in.Line.KeyUp(TInputLine::ikPageUp, 0);
    EXPECT_EQ(in.Output.BottomRow(), bottom - 4);
    in.Line.KeyUp(TInputLine::ikPageUp, 0);
    in.Line.KeyUp(TInputLine::ikPageDown, 0);
    EXPECT_EQ(in.Output.BottomRow(), bottom - 4);
    EXPECT_FALSE(in.Line.KeyUp(TInputLine::ikPageDown, TInputLine::ssCtrl));
}

TEST(InputLine, ColourPickerAppendsTheHexColourAndMenuDeleteEmpties)
{
    TScriptedDialogs dialogs;
    dialogs.Colours = {0x00C08040u, std::nullopt}; // blue C0, green 80, red 40
    TInput in;
    in.Line.SetText("say it", 3);
    in.Line.ColorPicker();
    EXPECT_EQ(in.Line.Text(), "say it\x04" "4080C0");
    EXPECT_EQ(in.Line.Caret(), in.Line.Text().size());
    in.Line.ColorPicker(); // cancelled
    EXPECT_EQ(in.Line.Text(), "say it\x04" "4080C0");
    in.Line.Delete();
    EXPECT_EQ(in.Line.Text(), "");
}
