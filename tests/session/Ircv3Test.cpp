/*
 * Checks how the session handles IRCv3 capabilities: server-time stamps on shown and logged lines,
 * multi-prefix statuses, away, account and host notices, echo-message, batches with bouncer
 * playback, and the bound on open batches. TCapSession logs the harness in, acknowledges the given
 * caps, joins #chan with an optional NAMES reply and clears the sent lines. LastStamp reads the
 * stamp of a window's newest stored line, and the tests compare it against server times or against
 * the clock read around each Recv.
 */
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "logs/WindowLog.h"
#include "session/ServerForm.h"
#include "session/SessionHooks.h"
#include "support/SessionHarness.h"
#include "text/DateTimeFormat.h"
#include "windows/ChildForm.h"
#include "windows/NickList.h"

#include <QDateTime>

#include <algorithm>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// A logged-in session in #chan whose server acknowledged caps.
struct TCapSession
{
    // caps is a space-separated list as in a CAP ACK. An empty names skips the NAMES reply, so
    // only its end arrives.
    explicit TCapSession(const std::string& caps, const std::string& names = "")
    {
        H.LogIn();
        H.Recv(":irc.test CAP me ACK :" + caps);
        H.Recv(":me!u@my.host JOIN :#chan");
        if (!names.empty())
            H.Recv(":irc.test 353 me = #chan :" + names);
        H.Recv(":irc.test 366 me #chan :End of NAMES list");
        // Cleared so that WaitSent and the Sent.empty() checks see only lines the test itself
        // causes.
        H.Sent.clear();
    }
    TChildForm* Chan() const { return qobject_cast<TChildForm*>(H.Window("#chan")); }
    // Expects the window to exist and to hold at least one stored line. The stamp is in
    // milliseconds since the epoch, so it compares directly with QDateTime::toMSecsSinceEpoch.
    int64_t LastStamp(const std::string& window) const
    {
        const TTextScroller& out = H.Window(window)->Output;
        return out.Stored(out.StoredCount() - 1).Stamp();
    }
    TSessionHarness H;
};

// Returns the whole file, or an empty string when it cannot be opened; a failed read then shows up
// as failing finds.
std::string ReadFile(const std::string& name)
{
    QFile file(QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

} // namespace

TEST(Ircv3, ALineIsShownAndLoggedAtTheTimeTheServerGaveIt)
{
    TCapSession s("server-time");
    ASSERT_TRUE(s.H.Server->FSock->HasCap("server-time"));
    ASSERT_NE(s.Chan(), nullptr);
    // Logging starts before the dated line arrives, so that line reaches the log file checked at
    // the end.
    s.Chan()->StartLoggingClick();
    ASSERT_TRUE(s.Chan()->Log->Logging());

    // The same instant as the time tag below, 2020-01-02 03:04:05.678 UTC; the milliseconds must
    // survive the parse.
    const int64_t dated = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 678), QTimeZone::utc()).toMSecsSinceEpoch();
    s.H.Recv("@msgid=1;time=2020-01-02T03:04:05.678Z :zed!jq@pc7 PRIVMSG #chan :dated line");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 0, clOutputFg, "<zed> dated line"));
    EXPECT_EQ(s.LastStamp("#chan"), dated);
    // What the line makes happen elsewhere carries its time too (a join shown in the channel).
    s.H.Recv("@time=2020-01-02T03:04:05.678Z :amy!a@b JOIN #chan");
    EXPECT_EQ(s.LastStamp("#chan"), dated);

    // Undated lines and times that cannot be read are shown as they arrive.
    for (const std::string line : {":zed!jq@pc7 PRIVMSG #chan :plain", "@time=yesterday :zed!jq@pc7 PRIVMSG #chan :bad",
                                   "@time= :zed!jq@pc7 PRIVMSG #chan :empty", "@time :zed!jq@pc7 PRIVMSG #chan :bare"}) {
        // The clock is read on both sides of Recv: a stamp between the two readings shows the
        // arrival time was used instead of a tag.
        const int64_t before = QDateTime::currentMSecsSinceEpoch();
        s.H.Recv(line);
        EXPECT_GE(s.LastStamp("#chan"), before) << line;
        EXPECT_LE(s.LastStamp("#chan"), QDateTime::currentMSecsSinceEpoch()) << line;
    }

    const std::string log = ReadFile(s.Chan()->Log->FileName());
    // Log lines begin with the line's stamp in [hh:nn] form, so the dated line must carry 03:04 in
    // local time.
    const std::string stamp = FormatDateTime("[hh:nn] ", QDateTime::fromMSecsSinceEpoch(dated));
    EXPECT_NE(log.find(stamp + "<zed> dated line\r\n"), std::string::npos) << log;
    const std::string now = FormatDateTime("[hh:nn] ", QDateTime::currentDateTime());
    EXPECT_NE(log.find("<zed> plain\r\n"), std::string::npos) << log;
    // The plain line is checked against the dated stamp only when the current minute formats
    // differently; otherwise the two prefixes would match by chance.
    if (now != stamp)
        EXPECT_EQ(log.find(stamp + "<zed> plain\r\n"), std::string::npos) << log;
}

TEST(Ircv3, MembersHoldingSeveralStatusesKeepTheLowerOnesWhenTheHigherGoes)
{
    // With multi-prefix, zed holds op and voice and amy holds halfop and voice; only the highest
    // status is displayed, and the lower one stays stored.
    TCapSession s("multi-prefix", "@+zed %+amy +bob carl me");
    TNickList* list = s.Chan()->NickList;
    ASSERT_NE(list, nullptr);
    const auto shown = [&](const std::string& nick) {
        const TNickItem* item = list->FindNick(nick);
        return item ? item->Display : std::string("(missing)");
    };
    EXPECT_EQ(shown("zed"), "@zed");
    EXPECT_EQ(shown("amy"), "%amy");
    // zed is the only operator, so it sorts to row 0.
    EXPECT_EQ(list->RowOfNick("zed"), 0);
    s.H.Recv(":op!o@h MODE #chan -o zed");
    EXPECT_EQ(shown("zed"), "+zed");
    s.H.Recv(":op!o@h MODE #chan -h amy");
    EXPECT_EQ(shown("amy"), "+amy");
    s.H.Recv(":op!o@h MODE #chan -v amy");
    EXPECT_EQ(shown("amy"), "amy");

    // A WHO reply lists every status, the away flag and the address.
    s.H.Recv(":irc.test 352 me #chan jq pc7 irc.test carl G@+ :0 Carl");
    // In G@+, the G marks away and @+ grants op and voice, so removing op later leaves carl
    // voiced.
    EXPECT_EQ(shown("carl"), "@carl");
    s.H.Recv(":op!o@h MODE #chan -o carl");
    EXPECT_EQ(shown("carl"), "+carl");
    // AddressList is keyed by nick and takes user@host from the WHO reply.
    const auto& entry = s.H.Server->AddressList.at("carl");
    EXPECT_EQ(entry.Address, "jq@pc7");
    EXPECT_TRUE(entry.Away);
    // Our own statuses follow too.
    s.H.Recv(":irc.test 352 me #chan u my.host irc.test me H@+ :0 Me");
    EXPECT_EQ(shown("me"), "@me");
    EXPECT_TRUE(list->Own.IsOp);
    EXPECT_TRUE(list->Own.IsVoice);
    // The WHO replies are still shown.
    const std::vector<std::string> texts = s.H.ShownTexts();
    // Exactly one shown line holds the WHO details, so applying the statuses did not suppress the
    // reply.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("(jq@pc7) irc.test [G@+") != std::string::npos; }),
              1);
}

TEST(Ircv3, AwayAccountAndHostChangesAreKeptPerAddressAndShownOnceQuietly)
{
    TCapSession s("away-notify account-notify extended-join chghost");
    const auto& list = s.H.Server->AddressList;
    // With extended-join, the JOIN carries the account and the real name after the channel.
    s.H.Recv(":zed!jq@pc7 JOIN #chan zedacc :Zed Real");
    EXPECT_EQ(list.at("zed").Account, "zedacc");
    // The expected text is taken from the window itself, so only the window, number and colour of
    // the join line are checked.
    EXPECT_TRUE(s.H.ExpectShown("#chan", 2, clJoin, s.H.ShownTexts("#chan").back()));
    // These counts prove that the away and account notices below add no lines to #chan.
    const size_t channelLines = s.H.ShownTexts("#chan").size();
    const size_t serverLines = s.H.ShownTexts().size();

    s.H.Recv(":zed!jq@pc7 AWAY :Gone fishing");
    EXPECT_TRUE(list.at("zed").Away);
    EXPECT_EQ(list.at("zed").AwayMessage, "Gone fishing");
    // With no query window for zed, the notice goes to the server window.
    EXPECT_TRUE(s.H.ExpectShown("", 12, clStatus, "zed is away: Gone fishing"));
    s.H.Recv(":zed!jq@pc7 ACCOUNT *");
    EXPECT_EQ(list.at("zed").Account, "");
    EXPECT_TRUE(s.H.ExpectShown("", 12, clStatus, "zed logged out of their account"));
    EXPECT_EQ(s.H.ShownTexts().size(), serverLines + 2);
    EXPECT_EQ(s.H.ShownTexts("#chan").size(), channelLines); // no noise in the channels

    // With a query open, news of its nick goes there.
    s.H.Recv(":zed!jq@pc7 PRIVMSG me :hi");
    ASSERT_NE(s.H.Window("zed"), nullptr);
    s.H.Recv(":zed!jq@pc7 AWAY");
    EXPECT_FALSE(list.at("zed").Away);
    EXPECT_TRUE(s.H.ExpectShown("zed", 12, clStatus, "zed is back"));
    s.H.Recv(":zed!jq@pc7 ACCOUNT zedacc");
    EXPECT_TRUE(s.H.ExpectShown("zed", 12, clStatus, "zed is logged in as zedacc"));
    EXPECT_EQ(s.H.ShownTexts().size(), serverLines + 2);

    // CHGHOST replaces user and host together. The account is kept, and both the nick list entry
    // and the query caption take the new address.
    s.H.Recv(":zed!jq@pc7 CHGHOST zz cloak.example");
    EXPECT_EQ(list.at("zed").Address, "zz@cloak.example");
    EXPECT_EQ(list.at("zed").Account, "zedacc");
    EXPECT_EQ(s.Chan()->NickList->FindNick("zed")->Address, "zz@cloak.example");
    EXPECT_EQ(s.H.Window("zed")->Caption(), "zed [zz@cloak.example]");
    EXPECT_TRUE(s.H.ExpectShown("zed", 12, clStatus, "zed is now zz@cloak.example"));

    // A new nick keeps what was known.
    s.H.Recv(":zed!zz@cloak.example NICK zed2");
    EXPECT_EQ(list.at("zed2").Account, "zedacc");
    EXPECT_EQ(list.at("zed2").Address, "zz@cloak.example");
}

TEST(Ircv3, OwnLinesAppearOnceWithEchoMessage)
{
    TCapSession s("echo-message");
    // TypeLineFor types into the #chan window; our line is shown when sent and is not shown again
    // on its echo.
    s.H.Server->TypeLineFor("#chan", "hello all");
    ASSERT_TRUE(s.H.WaitSent("PRIVMSG #chan :hello all"));
    EXPECT_TRUE(s.H.ExpectShown("#chan", 0, clMyText, "<me> hello all"));
    const size_t lines = s.H.ShownTexts("#chan").size();
    // The server's time-tagged echo of the typed line adds nothing, so the window's line count is
    // unchanged.
    s.H.Recv("@time=2026-12-13T03:00:00.000Z :me!u@my.host PRIVMSG #chan :hello all");
    EXPECT_EQ(s.H.ShownTexts("#chan").size(), lines);

    // What another client of ours sent is shown as ours, once.
    s.H.Recv(":me!u@my.host PRIVMSG #chan :from my phone");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 0, clMyText, "<me> from my phone"));
    s.H.Recv(":me!u@my.host PRIVMSG #chan :\x01""ACTION waves\x01");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 1, clAction, "* me waves"));
    s.H.Recv(":me!u@my.host PRIVMSG amy :psst");
    ASSERT_NE(s.H.Window("amy"), nullptr);
    EXPECT_TRUE(s.H.ExpectShown("amy", 0, clMyText, "<me> psst"));
    s.H.Recv(":me!u@my.host NOTICE bob :fyi");
    EXPECT_TRUE(s.H.ExpectShown("", 0, clNotice, "[bob]: fyi"));

    // Our own requests, from here or from another client of ours, are never answered by us.
    s.H.Server->TypeLineFor("#chan", "/ctcp zed VERSION");
    ASSERT_TRUE(s.H.WaitSent("PRIVMSG zed :\x01VERSION\x01"));
    s.H.Sent.clear();
    // Two echoed VERSION requests to zed: each is shown as our outgoing request, and no reply is
    // sent for either.
    s.H.Recv(":me!u@my.host PRIVMSG zed :\x01VERSION\x01");
    s.H.Recv(":me!u@my.host PRIVMSG zed :\x01VERSION\x01");
    EXPECT_TRUE(s.H.ExpectShown("", 0, clCtcp, "-> [zed] VERSION"));
    // An offer from ourselves opens no window named me and sends nothing.
    s.H.Recv(":me!u@my.host PRIVMSG #chan :\x01""DCC CHAT chat 2130706433 5000\x01");
    EXPECT_TRUE(s.H.Sent.empty());
    EXPECT_EQ(s.H.Window("me"), nullptr);
}

TEST(Ircv3, BatchesAreUnderstoodAndPlaybackSetsOffNothing)
{
    TCapSession s("server-time batch znc.in/self-message");
    std::vector<std::string> fired;
    // Records event:text pairs, so a test can prove that no event fired during playback.
    s.H.Server->EventHook = [&](const std::string& event, const std::string& text, const std::string&,
                                const std::string&, const std::string&) {
        fired.push_back(event + ":" + text);
        return true;
    };
    size_t serverLines = s.H.ShownTexts("").size();

    // A bouncer's buffer: each line at its own time, in its channel, and no event for any.
    s.H.Recv("@time=2026-12-13T10:00:00.000Z :znc.in BATCH +pb1 znc.in/playback #chan");
    s.H.Recv("@batch=pb1;time=2026-12-13T08:00:00.000Z :zed!jq@pc7 PRIVMSG #chan :hour-old hello");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 0, clOutputFg, "<zed> hour-old hello"));
    EXPECT_EQ(s.LastStamp("#chan"), QDateTime(QDate(2026, 12, 13), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    s.H.Recv("@batch=pb1;time=2026-12-13T08:01:00.000Z :zed!jq@pc7 PRIVMSG #chan :\x01" "ACTION waves\x01");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 1, clAction, "* zed waves"));
    // Requests in the buffer are shown, never answered: the asker is long gone.
    int offers = 0;
    // SessionHooks() is shared beyond this session, so the DCCRequest hook is saved and replaced
    // with a counter. It is restored before any assertion runs, so a failing check cannot leave
    // the counter installed.
    const auto dccHook = SessionHooks().DCCRequest;
    SessionHooks().DCCRequest = [&](TServerForm&, const std::string&, const std::string&, std::vector<std::string>) {
        ++offers;
    };
    s.H.Sent.clear();
    s.H.Recv("@batch=pb1;time=2026-12-13T08:03:00.000Z :zed!jq@pc7 PRIVMSG me :\x01VERSION\x01");
    s.H.Recv("@batch=pb1;time=2026-12-13T08:04:00.000Z :zed!jq@pc7 PRIVMSG me :\x01" "DCC SEND a.txt 2130706433 5000 9\x01");
    SessionHooks().DCCRequest = dccHook;
    // The streamed front() is evaluated only when the check fails, which is when Sent is
    // non-empty.
    EXPECT_TRUE(s.H.Sent.empty()) << s.H.Sent.front();
    EXPECT_EQ(offers, 0);
    EXPECT_TRUE(s.H.ExpectShown("", 9, clCtcp, "[CTCP VERSION] zed (jq@pc7)"));
    EXPECT_TRUE(s.H.ExpectShown("", 9, clCtcp, "[DCC SEND] zed (jq@pc7), played back: not answered"));
    // Reset here, so the check after the live lines proves the BATCH lines added nothing to the
    // server window.
    serverLines = s.H.ShownTexts("").size();
    // A nested batch inside the playback is history too.
    s.H.Recv("@batch=pb1 :znc.in BATCH +inner netjoin");
    s.H.Recv("@batch=inner :amy!a@b JOIN #chan");
    EXPECT_FALSE(s.H.Server->FSock->Playback()); // only while a line is processed
    s.H.Recv(":znc.in BATCH -inner");
    // Our own line from the buffer is ours.
    s.H.Recv("@batch=pb1;time=2026-12-13T08:02:00.000Z :me!u@my.host PRIVMSG #chan :said before");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 0, clMyText, "<me> said before"));
    // Closing pb1 ends playback; no event fired throughout, and no batch is left open.
    s.H.Recv("@time=2026-12-13T10:00:00.000Z :znc.in BATCH -pb1");
    EXPECT_TRUE(fired.empty()) << fired.front();
    EXPECT_EQ(s.H.Server->FSock->OpenBatches(), 0u);

    // Live again: events fire; batches of other kinds show their lines plainly, and the BATCH
    // lines themselves never surface as unknown commands.
    s.H.Recv(":zed!jq@pc7 PRIVMSG #chan :live hello");
    EXPECT_NE(std::find(fired.begin(), fired.end(), "ON TEXT:live hello"), fired.end());
    // A batch of an unknown type is accepted, but its lines are treated as live: they are shown,
    // and their events fire.
    s.H.Recv(":irc.test BATCH +x1 example.org/odd");
    s.H.Recv("@batch=x1 :zed!jq@pc7 PRIVMSG #chan :inside an odd batch");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 0, clOutputFg, "<zed> inside an odd batch"));
    EXPECT_NE(std::find(fired.begin(), fired.end(), "ON TEXT:inside an odd batch"), fired.end());
    s.H.Recv(":irc.test BATCH -x1");
    // A line naming a batch that was never opened is shown all the same.
    s.H.Recv("@batch=nope :zed!jq@pc7 PRIVMSG #chan :unknown batch");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 0, clOutputFg, "<zed> unknown batch"));
    for (const std::string& text : s.H.ShownTexts(""))
        EXPECT_EQ(text.find("BATCH"), std::string::npos) << text;
    EXPECT_EQ(s.H.ShownTexts("").size(), serverLines);

    // With self-message (no echo-message) another client's line is ours.
    s.H.Recv(":me!u@my.host PRIVMSG #chan :from my phone");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 0, clMyText, "<me> from my phone"));
}

TEST(Ircv3, OpenBatchesAreBounded)
{
    TCapSession s("batch");
    // Opens 50 batches more than the bound; the surplus is refused rather than stored, so the
    // count stays at MaxOpenBatches.
    for (size_t i = 0; i < TXiRC::MaxOpenBatches + 50; ++i)
        s.H.Recv(":irc.test BATCH +b" + std::to_string(i) + " chathistory #chan");
    EXPECT_EQ(s.H.Server->FSock->OpenBatches(), TXiRC::MaxOpenBatches);
    // A line of a batch beyond the bound is taken as live, never lost.
    s.H.Recv("@batch=b" + std::to_string(TXiRC::MaxOpenBatches + 10) + " :zed!jq@pc7 PRIVMSG #chan :still shown");
    EXPECT_TRUE(s.H.ExpectShown("#chan", 0, clOutputFg, "<zed> still shown"));
}
