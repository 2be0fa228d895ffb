// Spell checking in the input line: after a pause a misspelt word gets the wavy underline and
// a nick of the channel, a command, a channel name and an address do not; the right-click menu
// offers suggestions that replace the word and "Add to dictionary".
#include "platform/SpellChecker.h"
#include "ui/views/InputLineWidget.h"
#include "ui/views/SpellHighlighter.h"
#include "windows/InputLine.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// The words of the line drawn with the wavy underline.
QStringList Marked(const TInputLineWidget& input)
{
    QStringList words;
    const QTextBlock block = input.document()->firstBlock();
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            words << block.text().mid(r.start, r.length);
    return words;
}

QAction* Item(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

TEST(SpellCheck, AMisspeltWordIsMarkedAndANickIsNot)
{
    TSpellChecker& checker = TSpellChecker::Instance();
    if (!checker.Loaded() || checker.Languages().empty())
        GTEST_SKIP() << "Enchant or an English dictionary is not installed (scripts/setup installs libenchant-2-dev "
                        "and hunspell-en-us)";
    ASSERT_TRUE(checker.SetLanguage("en_US")) << "no en_US dictionary";

    std::vector<std::string> history;
    int historyIndex = 0;
    TInputLine model(history, historyIndex, nullptr);
    TInputLineWidget input(&model);
    input.Spelling()->IsNick = [](const QString& word) { return word.compare(QStringLiteral("Zedrikk"), Qt::CaseInsensitive) == 0; };
    input.Spelling()->SetEnabled(true, "en_US");
    input.resize(500, 30);
    input.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&input));

    QSignalSpy checked(input.Spelling(), &TSpellHighlighter::Checked);
    QTest::keyClicks(&input, "zedrikk: the weathr is nice, see www.wrold.example and #chanell");
    // Nothing is checked while keys come; once they stop, the line is.
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_EQ(Marked(input), QStringList{QStringLiteral("weathr")});

    model.Assign("/notacommand frobnicatee");
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_EQ(Marked(input), QStringList{QStringLiteral("frobnicatee")});

    // The menu of the misspelt word: a suggestion replaces it; "Add to dictionary" keeps it.
    model.Assign("the weathr is nice");
    input.Spelling()->CheckNow();
    QMenu* menu = input.MenuAt(6);
    ASSERT_NE(menu, input.Menu());
    QAction* weather = Item(menu, QStringLiteral("weather"));
    ASSERT_NE(weather, nullptr);
    ASSERT_NE(Item(menu, QStringLiteral("Add to dictionary")), nullptr);
    ASSERT_NE(Item(menu, QStringLiteral("Paste")), nullptr);
    weather->trigger();
    EXPECT_EQ(input.toPlainText(), QStringLiteral("the weather is nice"));
    input.Spelling()->CheckNow();
    EXPECT_TRUE(Marked(input).isEmpty());
    EXPECT_EQ(input.MenuAt(6), input.Menu());

    model.Assign("a frobnicatee here");
    input.Spelling()->CheckNow();
    ASSERT_EQ(Marked(input), QStringList{QStringLiteral("frobnicatee")});
    Item(input.MenuAt(4), QStringLiteral("Add to dictionary"))->trigger();
    EXPECT_TRUE(Marked(input).isEmpty());
    EXPECT_TRUE(checker.Check("frobnicatee"));
}

TEST(SpellCheck, OffMarksNothing)
{
    std::vector<std::string> history;
    int historyIndex = 0;
    TInputLine model(history, historyIndex, nullptr);
    TInputLineWidget input(&model);
    model.Assign("the weathr is nice");
    input.Spelling()->CheckNow();
    EXPECT_TRUE(Marked(input).isEmpty());
    EXPECT_EQ(input.MenuAt(6), input.Menu());
}
