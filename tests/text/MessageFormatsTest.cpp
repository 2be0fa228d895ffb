/*
 * Tests Format, a printf-like formatter with indexed arguments, and the message format file
 * nimbal.fmt that supplies event texts. Each file test runs in a TTempHome. LoadFormats reads the
 * file into the table that MessageFormat and FormatText look up, reporting problems into an
 * optional vector. Any format the file lacks or cannot supply keeps its previous or shipped
 * wording. ReadFormatFile and WriteFormatFile handle the raw Name=value entries for editing.
 */
#include "settings/DataFolders.h"
#include "support/TempHome.h"
#include "text/MessageFormats.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace std::string_literals;

// %S acts like %s, while %u and %x print -1 as its 32-bit unsigned pattern and %n adds thousands
// separators. "%1:s" picks an argument by index, and later plain conversions continue after it. *
// takes a width or precision from the next argument. A number given to %s and a string given to %d
// are converted, not rejected.
TEST(Format, ConversionsOfTheProgram)
{
    EXPECT_EQ(Format("USER %s %s LOCALHOST :%s", "zed", "z@example.org", "Zed Doe"),
              "USER zed z@example.org LOCALHOST :Zed Doe");
    EXPECT_EQ(Format("* %S in use Sending Alternate( %s ) now......", "zed", "zed_"),
              "* zed in use Sending Alternate( zed_ ) now......");
    EXPECT_EQ(Format("PRIVMSG %s :\001DCC SEND %s %u %d %d\001", "bob", "f.txt", 3232235778u, 1024, 5000),
              "PRIVMSG bob :\001DCC SEND f.txt 3232235778 1024 5000\001");
    EXPECT_EQ(Format("%d%%", 50), "50%");
    EXPECT_EQ(Format("[%5s|%-5s|%.2s]", "ab", "cd", "xyz"), "[   ab|cd   |xy]");
    EXPECT_EQ(Format("%3d|%-4d|%.3d|%x|%X|%4.2x", 7, -7, 7, 255, 255, 10), "  7|-7  |007|FF|FF|  0A");
    EXPECT_EQ(Format("%u %x", -1, -1), "4294967295 FFFFFFFF");
    EXPECT_EQ(Format("%d", int64_t(1) << 40), "1099511627776");
    EXPECT_EQ(Format("%1:s %0:s %s", "a", "b"), "b a b");
    EXPECT_EQ(Format("%*d|%-*s|%.*s", 4, 1, 3, "x", 2, "abc"), "   1|x  |ab");
    EXPECT_EQ(Format("%.2f %f %.1e %n", 1.005, 2.0, 12345.0, 1234567.891), "1.00 2.00 1.2E+04 1,234,567.89");
    EXPECT_EQ(Format("%s and %d", 42, "17"), "42 and 17");
    EXPECT_EQ(Format("no arguments"), "no arguments");
    // The s suffix keeps the embedded NUL in the std::string, and Format copies it through.
    EXPECT_EQ(Format("nul %s byte", "a\0b"s), "nul a\0b byte"s);
}

// Formats come from a file the user edits: whatever is in them, nothing is read past the
// arguments and the text says what went wrong.
TEST(Format, BrokenFormatsPrintWhatTheyCan)
{
    // A missing argument leaves its conversion as written. Unknown letters, a lone % and
    // incomplete specs are copied as text, and %d given a string prints the string. A huge width
    // is capped so that padding plus "zed" is 4096 characters, while a huge precision leaves the
    // text whole.
    struct
    {
        std::string format, out;
    } cases[] = {
        {"%s joined %s", "zed joined %s"},
        {"%s %s %s %s", "zed %s %s %s"},
        {"100%", "100%"},
        {"%", "%"},
        {"%5", "%5"},
        {"%-", "%-"},
        {"%.", "%."},
        {"%z %s", "%z zed"},
        {"%q%s%", "%qzed%"},
        {"%9:s", "%9:s"},
        {"%d", "zed"},
        {"%*s", "%*s"},
        {"%99999999999999s", std::string(4093, ' ') + "zed"},
        {"%.99999999999s", "zed"},
        {"%1:s", "%1:s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.format, "zed"), c.out) << c.format;
    EXPECT_EQ(Format("%s %d", "only"), "only %d");

    // A 1 MiB argument comes through whole.
    const std::string huge(1 << 20, 'x');
    EXPECT_EQ(Format("<%s>", huge).size(), huge.size() + 2);

    // FormatArgCount gives how many arguments a format reads. An index n counts as n+1 and * adds
    // one, while %% and broken specs count none.
    EXPECT_EQ(FormatArgCount("%s joined %s"), 2u);
    EXPECT_EQ(FormatArgCount("100%% sure"), 0u);
    EXPECT_EQ(FormatArgCount("%2:s"), 3u);
    EXPECT_EQ(FormatArgCount("%*d"), 2u);
    EXPECT_EQ(FormatArgCount("%q %"), 0u);
}

TEST(MessageFormats, TheShippedFileIsInstalledAndComplete)
{
    // TTempHome gives an empty home folder, where InitDataFolders must install the shipped file.
    TTempHome home;
    ASSERT_TRUE(InitDataFolders());
    ASSERT_TRUE(home.Exists("nimbal.fmt"));
    std::vector<std::string> problems;
    ASSERT_TRUE(LoadFormats(&problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
    // Every format id below Count must have text. Where MessageFormatArgCount is not negative, the
    // shipped text must read exactly that many arguments.
    for (size_t i = 0; i < size_t(TMessageFormat::Count); ++i) {
        const auto f = TMessageFormat(i);
        EXPECT_FALSE(MessageFormat(f).empty()) << MessageFormatName(f);
        const int given = MessageFormatArgCount(f);
        if (given >= 0) { // each shipped format uses every text it is given
            EXPECT_EQ(FormatArgCount(MessageFormat(f)), size_t(given)) << MessageFormatName(f);
        }
    }
    EXPECT_EQ(MessageFormat(TMessageFormat::Timestamps), "[hh:nn]");
    EXPECT_EQ(FormatText(TMessageFormat::JoinChannel, "zed", "#chan"), "zed joined #chan");
    // Lookup by name ignores case.
    EXPECT_EQ(MessageFormat("join channel (FULL)"), MessageFormat(TMessageFormat::JoinChannelFull));

    // A user's own file is never replaced.
    home.Write("nimbal.fmt", "Join Channel=mine\n");
    ASSERT_TRUE(InitDataFolders());
    EXPECT_EQ(home.Read("nimbal.fmt"), "Join Channel=mine\n");
}

TEST(MessageFormats, AUserEditedFileWithMistakes)
{
    TTempHome home;
    // The file starts with a UTF-8 byte order mark and uses CR LF line ends. Names are trimmed and
    // compared without case, only the first = splits a line, and the first line for a name wins. A
    // line without = or with an unknown name is reported with its line number.
    home.Write("nimbal.fmt", "\xEF\xBB\xBFJoin Channel=%s arrives in %s\r\n"
                             "  part channel  =%s leaves %s: %s %s\r\n"
                             "this line has no equals sign\r\n"
                             "Join Chanel=typo\r\n"
                             "\r\n"
                             "Join Channel=second line of a name is ignored\r\n"
                             "Topic Is=Topic = %s\r\n"
                             "Kick From Channel=%1:s kicked %0:s: %2:s\r\n");
    std::vector<std::string> problems;
    ASSERT_TRUE(LoadFormats(&problems));
    EXPECT_EQ(FormatText(TMessageFormat::JoinChannel, "zed", "#a"), "zed arrives in #a");
    // Part Channel reads four arguments but is given three, so the last %s stays as written and a
    // problem is reported.
    EXPECT_EQ(FormatText(MessageFormat("Part Channel"), "zed", "#a", "bye"), "zed leaves #a: bye %s");
    EXPECT_EQ(FormatText(TMessageFormat::TopicIs, "hello"), "Topic = hello");
    EXPECT_EQ(FormatText(TMessageFormat::KickFromChannel, "bob", "zed", "flood"), "zed kicked bob: flood");
    // Names the file lacks keep the shipped wording.
    EXPECT_EQ(FormatText(TMessageFormat::QuitChannel, "zed", "bye"), "zed quit (bye)");
    EXPECT_EQ(MessageFormat("no such format"), "");
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0], "nimbal.fmt, line 3: \"this line has no equals sign\" is not Name=value.");
    EXPECT_EQ(problems[1], "nimbal.fmt, line 4: \"Join Chanel\" is not the name of a message format.");
    EXPECT_EQ(problems[2], "nimbal.fmt: \"Part Channel\" uses 4 texts but is given 3; the rest stay as written.");

    // An unreadable file changes nothing.
    QFile::remove(QString::fromStdString(home.File("nimbal.fmt")));
    problems.clear();
    EXPECT_FALSE(LoadFormats(&problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(FormatText(TMessageFormat::JoinChannel, "zed", "#a"), "zed arrives in #a");
    // A 2 MiB file is refused with exactly one problem, and the earlier texts stay.
    home.Write("nimbal.fmt", std::string(2 << 20, 'x'));
    EXPECT_FALSE(LoadFormats(&problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(FormatText(TMessageFormat::JoinChannel, "zed", "#a"), "zed arrives in #a");
}

TEST(MessageFormats, AnEmptyOrCutOffFileLeavesNoEventLineBlank)
{
    TTempHome home;
    // An empty file and one cut off mid-name both load. Every format still has text, and Part
    // Channel falls back to its shipped wording.
    for (const char* bytes : {"", "Join Channel=%s comes to %s\nPart Chan"}) {
        home.Write("nimbal.fmt", bytes);
        ASSERT_TRUE(LoadFormats());
        for (size_t i = 0; i < size_t(TMessageFormat::Count); ++i)
            EXPECT_FALSE(MessageFormat(TMessageFormat(i)).empty()) << MessageFormatName(TMessageFormat(i));
        EXPECT_EQ(FormatText(TMessageFormat::PartChannel, "zed", "#a", "bye"), "zed left #a (bye)");
    }
    // The loop's last file set Join Channel, so that wording is in force after the loop.
    EXPECT_EQ(FormatText(TMessageFormat::JoinChannel, "zed", "#a"), "zed comes to #a");
}

TEST(MessageFormats, TheSettingsDialogReadsAndWritesAllEntries)
{
    TTempHome home;
    // ReadFormatFile keeps unknown names such as "My Own" but drops lines without =.
    home.Write("nimbal.fmt", "Join Channel=%s joined %s\nMy Own=kept\nno equals\nTopic Is=a=b\n");
    auto entries = ReadFormatFile(FormatFileName());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"My Own", "kept"}));
    EXPECT_EQ(entries[2], (std::pair<std::string, std::string>{"Topic Is", "a=b"}));
    // A value containing CR LF is written as one line: on reload each line-break character has
    // become a blank, and the entry count is unchanged.
    entries[0].second = "%s is here in %s\r\nInjected=line";
    ASSERT_TRUE(WriteFormatFile(FormatFileName(), entries));
    ASSERT_TRUE(LoadFormats());
    EXPECT_EQ(FormatText(TMessageFormat::JoinChannel, "zed", "#a"), "zed is here in #a  Injected=line");
    EXPECT_EQ(ReadFormatFile(FormatFileName()).size(), 3u);
}
