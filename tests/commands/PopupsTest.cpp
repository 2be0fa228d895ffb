/*
 * These tests check popup menus. They parse the lines of a popup file into a tree of items, find
 * and cache a popup file for each profile and kind, and run an item's command for a window with
 * the selected nicks as $1, $2 and so on. Describe flattens a menu into strings so that a whole
 * tree can be compared in one assertion. The tests that run commands start a harness with a Flood
 * Interval of 1, log in, join a channel and clear Sent. They then wait in SentAfter, because sent
 * lines arrive on the event loop and not during the call.
 */
#include "commands/Interpreter.h"
#include "commands/Popups.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "support/SessionHarness.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Waits up to 15 seconds for at least count lines, then returns all of them. On a timeout the
// expectation fails but the lines that did arrive are still returned, so the caller's comparison
// shows what is missing. Lines beyond count are returned too, which lets a caller's equality check
// catch extra sends.
std::vector<std::string> SentAfter(TSessionHarness& h, size_t count)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Sent.size() >= count; }, 15000));
    return h.Sent;
}

// The menu as text: depth dots, caption, image and command.
void Describe(const std::vector<TPopupItem>& items, int depth, std::vector<std::string>& out)
{
    for (const TPopupItem& item : items) {
        out.push_back(std::string(size_t(depth), '.') + item.Caption + "|" + std::to_string(item.Image) + "|" +
                      (item.HasCommand ? item.Command : "<none>"));
        // Children are listed right after their parent, so the output follows the order of the
        // lines in the file.
        Describe(item.Children, depth + 1, out);
    }
}

std::vector<std::string> Describe(const TPopupMenuModel& model)
{
    std::vector<std::string> out;
    Describe(model.Items, 0, out);
    return out;
}

} // namespace

TEST(PopupFiles, LinesBecomeItemsBySubmenuDepth)
{
    // Leading dots give the depth. The text before the comma is the caption, the text between the
    // comma and the colon is the image, and everything after the first colon is the command. The
    // blank line is dropped. "...Jump" under ".Deeper" comes out at depth 2, not 3. The
    // non-numeric image "x" and the empty images read as -1.
    const TPopupMenuModel model = ParsePopupLines({
        "Control",
        ".Kick,12:/kick # $1",
        ".Deeper",
        "...Jump,x:/quote a:b|/quote c",
        "",
        "-",
        "Whois,:/whois $1|/ctcp $1 version",
        "Plain caption",
        ",:/nothing",
    });
    // A line with no comma, such as "Plain caption", is a caption without a command. ",:/nothing"
    // is an empty caption with a command. Colons and pipes after the first colon stay in the
    // command.
    EXPECT_EQ(Describe(model), (std::vector<std::string>{
                                   "Control|-1|<none>",
                                   ".Kick|12|/kick # $1",
                                   ".Deeper|-1|<none>",
                                   "..Jump|-1|/quote a:b|/quote c",
                                   "-|-1|<none>",
                                   "Whois|-1|/whois $1|/ctcp $1 version",
                                   "Plain caption|-1|<none>",
                                   "|-1|/nothing",
                               }));
    // Items[1] is the top-level "-" line; the Control submenu holds Kick and Deeper as children.
    EXPECT_TRUE(model.Items[1].IsSeparator());
    // Four is the number of items in this menu that carry a command: Kick, Jump, Whois and the one
    // with the empty caption.
    EXPECT_EQ(model.Hash.size(), 4u);
    EXPECT_EQ(model.Items[0].Children[0].Index, 0);
    // An item deeper than any before it still shows.
    EXPECT_EQ(Describe(ParsePopupLines({"..Lost,:/x"})), std::vector<std::string>{"Lost|-1|/x"});

    // Two captions that differ only in case, to see which one a lookup by caption picks.
    const TPopupMenuModel main = ParsePopupLines({"Go,:/quote first", "Other,:/quote other", "go,:/quote second"});
    // The lookup ignores case, and of the two matches the later line wins, so "GO" gives "/quote
    // second".
    EXPECT_EQ(main.CommandOfCaption("GO"), "/quote second");
    // An unknown caption gives an empty command rather than failing.
    EXPECT_EQ(main.CommandOfCaption("none"), "");
}

TEST(PopupFiles, MissingFilesAreCreatedEmptyAndReadOnceUntilChanged)
{
    // A relative NickList name is resolved in the home folder. Main points into a folder that does
    // not exist, so that file can never be created.
    TSessionHarness h("[Popups]\nNickList=my nicks.pop\nMain=" + std::string("/nonexistent/dir/main.pop") + "\n");
    const std::string nickList = PopupFilePath(ActiveProfile(), TPopupKind::NickList);
    EXPECT_EQ(nickList, h.Home.File("my nicks.pop"));
    // A kind with no entry in the profile falls back to "message.pop" in the home folder.
    EXPECT_EQ(PopupFilePath(ActiveProfile(), TPopupKind::DCC), h.Home.File("message.pop"));
    // A missing file is created with no content and reported as present.
    EXPECT_TRUE(EnsurePopupFile(nickList));
    EXPECT_TRUE(h.Home.Exists("my nicks.pop"));
    EXPECT_EQ(h.Home.Read("my nicks.pop"), "");
    // When the folder cannot be written to, EnsurePopupFile returns false.
    EXPECT_FALSE(EnsurePopupFile(PopupFilePath(ActiveProfile(), TPopupKind::Main)));

    h.Home.Write("my nicks.pop", "Op,:/mode # +o $1\r\n");
    // The CRLF line ending is accepted.
    const auto first = PopupCached(nickList);
    // An unchanged file gives back the very same cached object, compared as a pointer.
    EXPECT_EQ(PopupCached(nickList), first);
    // Rewriting the file makes the next PopupCached call parse it again, so two items appear.
    h.Home.Write("my nicks.pop", "Op,:/mode # +o $1\r\nVoice,:/mode # +v $1\r\n");
    EXPECT_EQ(PopupCached(nickList)->Items.size(), 2u);
}

TEST(PopupFiles, ItemsRunWithTheWindowOrTheSelectedNicksAsParameters)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    h.LogIn();
    h.Recv(":me!u@h JOIN :#chan");
    h.Sent.clear();

    // "#" becomes the window name and $1, $2, $3 become the selected nicks in order.
    RunPopupCommand(h.Server, TPopupKind::NickList, "#chan", "/mode # +o $1", {"amy", "bob", "cid"});
    RunPopupCommand(h.Server, TPopupKind::NickList, "#chan", "/mode # +ooo $1 $2 $3", {"amy", "bob", "cid"});
    // Run with no nicks selected; the check below proves it sent nothing, because SentAfter
    // returns every line and only two are expected.
    RunPopupCommand(h.Server, TPopupKind::NickList, "#chan", "/mode # +o $1", {});
    EXPECT_EQ(SentAfter(h, 2), (std::vector<std::string>{"MODE #chan +o amy", "MODE #chan +ooo amy bob cid"}));

    h.Sent.clear();
    // For a query window, $1 is the partner "zed". The "|" splits the item into two commands, and
    // each is sent.
    RunPopupCommand(h.Server, TPopupKind::Query, "zed", "/quote WHOIS $1|/quote PRIVMSG $1 :\x01VERSION\x01");
    // A server-window item runs with an empty window name.
    RunPopupCommand(h.Server, TPopupKind::Server, "", "/quote LUSERS");
    EXPECT_EQ(SentAfter(h, 3),
              (std::vector<std::string>{"WHOIS zed", "PRIVMSG zed :\x01VERSION\x01", "LUSERS"}));
}

// The nick-list menu of the user guide's popup chapter, as it stands there: its items greet, op,
// deop and kick the selected nick.
TEST(PopupFiles, TheGuidesNickListMenuDoesWhatItSays)
{
    // NIMBAL_SOURCE_DIR is pasted before the literal at compile time, so the page is read from the
    // source tree.
    QFile page(QStringLiteral(NIMBAL_SOURCE_DIR "/docs/guide/aliases.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    // The non-greedy (.*?) stops at the first </pre>. DotMatchesEverythingOption lets the match
    // cross the newlines of the block.
    const QRegularExpression block(
        QStringLiteral("<pre class=\"example\" data-example=\"popup\" data-file=\"nicklist.pop\">(.*?)</pre>"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = block.match(html);
    ASSERT_TRUE(m.hasMatch());
    std::vector<std::string> lines;
    // SkipEmptyParts drops the blank lines around the block, which the parser would otherwise have
    // to ignore.
    for (const QString& line : m.captured(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines.push_back(line.toStdString());
    const TPopupMenuModel menu = ParsePopupLines(lines);
    EXPECT_EQ(Describe(menu), (std::vector<std::string>{"Greet|-1|/msg # Hello $1 $+ !", "Control|-1|<none>",
                                                        ".Op|-1|/mode # +o $1", ".Deop|-1|/mode # -o $1", "-|-1|<none>",
                                                        "Kick|-1|/kick # $1 Out you go"}));

    TSessionHarness h("[Flood]\nInterval=1\n");
    h.LogIn();
    h.Recv(":me!u@h JOIN :#nimbal");
    h.Sent.clear();
    // Op and Deop sit in the Control submenu and are still found by caption. "$1 $+ !" joins "amy"
    // and "!" into "amy!".
    for (const char* caption : {"Greet", "Op", "Deop", "Kick"})
        RunPopupCommand(h.Server, TPopupKind::NickList, "#nimbal", menu.CommandOfCaption(caption), {"amy"});
    // Messages and commands leave through separate paces: compared without their order.
    std::vector<std::string> sent = SentAfter(h, 4);
    // The lines are sorted, so only the set of lines is compared.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"KICK #nimbal amy :Out you go", "MODE #nimbal +o amy", "MODE #nimbal -o amy",
                                              "PRIVMSG #nimbal :Hello amy!"}));
}

TEST(ShippedFiles, ANewFolderHasANickListMenuAndShortCommandsForSeveralNicks)
{
    TSessionHarness h("[Flood]\nInterval=1\n");
    // Installed before LogIn, so the session reads the starter popup files.
    InstallStarterFiles(AppPath()); // what a new program folder gets at its first start
    h.LogIn();
    // MODES=3 allows three mode changes per MODE line, which sets where /op splits below.
    h.Recv(":irc.test 005 me MODES=3 CHANTYPES=# :are supported by this server");
    h.Recv(":me!u@h JOIN :#chan");
    h.Sent.clear();

    const auto menu = PopupCached(PopupFilePath(ActiveProfile(), TPopupKind::NickList));
    std::vector<std::string> captions;
    for (const TPopupItem& item : menu->Items)
        captions.push_back(item.Caption);
    for (const char* expected : {"Whois", "Query", "Op", "Deop", "Voice", "Devoice", "Kick", "Kick with reason", "Ban",
                                 "Ban and kick", "Ignore", "DCC", "CTCP"})
        EXPECT_NE(std::find(captions.begin(), captions.end(), expected), captions.end()) << expected;
    // Returns a copy of the first top-level item with that caption. A missing caption gives a
    // default item, so the size checks fail instead of reading past the list.
    auto item = [&](const std::string& caption) {
        for (const TPopupItem& i : menu->Items)
            if (i.Caption == caption)
                return i;
        return TPopupItem{};
    };
    EXPECT_EQ(item("CTCP").Children.size(), 3u);
    EXPECT_EQ(item("DCC").Children.size(), 2u);

    // "Op" on three selected members: one MODE line.
    RunPopupCommand(h.Server, TPopupKind::NickList, "#chan", item("Op").Command, {"amy", "bob", "cid"});
    EXPECT_EQ(SentAfter(h, 1), std::vector<std::string>{"MODE #chan +ooo amy bob cid"});

    struct TCase
    {
        const char* Line;
        std::vector<std::string> Sent;
    } cases[] = {
        {"/op a b c", {"MODE #chan +ooo a b c"}},
        {"/op a b c d e", {"MODE #chan +ooo a b c", "MODE #chan +oo d e"}}, // the server's MODES=3
        {"/devoice #other a", {"MODE #other -v a"}},
        {"/voice a", {"MODE #chan +v a"}},
        {"/deop a b", {"MODE #chan -oo a b"}},
        {"/j #next", {"join #next"}},
        {"/w amy", {"whois amy"}},
        {"/k amy go", {"KICK #chan amy :go"}},
        {"/back", {"AWAY"}},
        {"/ping amy", {"PRIVMSG amy :\x01PING"}},
        {"/p", {"part #chan :"}},
    };
    // Only a prefix of each sent line is compared, so text after the expected part, such as the
    // rest of a CTCP, is not checked.
    for (const TCase& c : cases) {
        h.Sent.clear();
        h.Server->Interpreter->ExecuteLine("#chan", c.Line, true);
        const std::vector<std::string> sent = SentAfter(h, c.Sent.size());
        // ASSERT, so the indexed loop below never reads past c.Sent.
        ASSERT_EQ(sent.size(), c.Sent.size()) << c.Line;
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].substr(0, c.Sent[i].size()), c.Sent[i]) << c.Line;
    }
    // Shown, not sent.
    h.Sent.clear();
    // /echo writes only to the window; the empty Sent proves that nothing left.
    h.Server->Interpreter->ExecuteLine("#chan", "/echo just for me", true);
    EXPECT_EQ(h.ShownTexts("#chan").back(), "just for me");
    EXPECT_TRUE(h.Sent.empty());
}
