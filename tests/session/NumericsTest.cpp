/*
 * Feeds raw server numeric replies into a logged-in TSessionHarness and checks what each one
 * shows, in which window it shows it, and what server state it changes. Most cases send one line
 * with Recv and then read the result back through ExpectShown or ShownTexts. Other cases inspect
 * TServerForm fields such as ChannelCount, AddressList and PendingUserhost. The ban list and links
 * windows are program-wide objects shared by every test in the process, so each test that touches
 * them first sets their view and visibility, and the ban list test restores them at its end. The
 * USERHOST tests mix pending lookups with replies, errors, expiry and a dropped connection, and
 * check that no request is left pending.
 */
#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ListWindows.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"
#include "text/DateTimeFormat.h"
#include "windows/ChildForm.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The program's ban list window as a test finds it: empty, with or without a window to show it.
void ResetBanList(bool withView)
{
    // Clear and EndOfList are called together so the window holds no rows and has no list still
    // open from an earlier test in the same process.
    BanList().Clear();
    BanList().EndOfList();
    // withView picks how entries appear: as rows in this window, or as text lines in the channel
    // or server window, as the two ban list tests show.
    BanList().SetViewAttached(withView);
    // The window starts hidden, so IsOpen afterwards tells whether a reply opened it.
    BanList().SetVisible(false);
}

} // namespace

TEST(Numerics, RepliesAreShownInTheirShape)
{
    // Each case holds the raw line, the window it should reach (empty for the server window), the
    // two style arguments ExpectShown compares, and the exact text. Edge cases include a 301
    // without a message, which keeps its empty parentheses, and a 329 with a non-numeric time,
    // which is shown as given. An unknown numeric such as 042, or a 364 not requested by /links,
    // is shown with its number in front.
    const std::vector<TSessionHarness::TShownCase> cases = {
        {":irc.test 221 me +iw", "", 12, clStatus, "User mode is +iw"},
        {":irc.test 301 me zed :gone fishing", "", 12, clStatus, "zed is away (gone fishing)"},
        {":irc.test 301 me zed", "", 12, clStatus, "zed is away ()"},
        {":irc.test 305 me :You are no longer marked as being away", "", 12, clStatus,
         "You are no longer marked as being away"},
        {":irc.test 271 me me *!*@spam.example", "", 12, clStatus, "SILENCE [me]: *!*@spam.example"},
        {":irc.test 272 me :End of Silence List", "", 12, clStatus, "End of SILENCE list"},
        {":irc.test 296 me :ok", "", 5, clNotice, "Password accepted"},
        {":irc.test 315 me zed :End of WHO list", "", 12, clStatus, "zed End of WHO list"},
        {":irc.test 318 me zed :End of WHOIS list", "", 12, clStatus, "End of WHOIS list"},
        {":irc.test 330 me zed zacc :is logged in as", "", 12, clStatus,
         "zed is logged in as \"zacc\""},
        {":irc.test 329 me #chan 1700000000", "#chan", 5, clMode, "#chan created " + UnixTimeToStr("c", 1700000000)},
        {":irc.test 329 me #none 1700000000", "", 5, clMode, "#none created " + UnixTimeToStr("c", 1700000000)},
        {":irc.test 329 me #chan soon", "#chan", 5, clMode, "#chan created soon"},
        {":irc.test 329 me #chan :1700000000", "#chan", 5, clMode, "#chan created " + UnixTimeToStr("c", 1700000000)},
        {":irc.test 341 me zed #chan", "#chan", 12, clJoin, "zed has been invited to #chan"},
        {":irc.test 341 me zed :#none", "", 12, clJoin, "zed has been invited to #none"},
        {":irc.test 438 me zed :Nick change too fast", "", 13, clError, "zed Nick change too fast"},
        {":irc.test 263 me LIST :Server load is temporarily too heavy", "", 16, clIRCX,
         "LIST :Server load is temporarily too heavy"},
        {":irc.test 042 me XYZ123 :your unique ID", "", 12, clStatus, "042 XYZ123 your unique ID"},
        {":irc.test 364 me hub.test leaf.test :1 A leaf", "", 12, clStatus, "364 hub.test leaf.test 1 A leaf"},
        {":irc.test 365 me * :End of LINKS list", "", 12, clStatus, "End of links"},
    };
    TSessionHarness h;
    h.LogIn();
    // Joining #chan means the 329 and 341 replies for #chan land in its window, while #none, which
    // has no window, falls back to the server window.
    h.Recv(":me!u@h JOIN #chan");
    // ExpectEachShown feeds the cases in order and checks each one against its own shown line.
    h.ExpectEachShown(cases);
    EXPECT_TRUE(h.Server->ListEnabled); // 263 frees the button
}

TEST(Numerics, WhoisUserLinesShowTheAddressCountryAndFullName)
{
    TSessionHarness h;
    h.LogIn();
    // The .de ending of the host yields the country shown after the address, and the real name
    // becomes a second line of its own.
    h.Recv(":irc.test 311 me zed jq pc7.example.de * :Ann Example");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "zed (jq@pc7.example.de) (Germany) *"));
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "zed \"Ann Example\""));

    // With ActiveWhois the whole reply goes to the active window.
    TSessionHarness active("[Output]\nActiveWhois=1\n");
    active.LogIn();
    active.Recv(":me!u@h JOIN #chan");
    // Activating #chan makes it the active window, which then receives the whole WHOIS reply.
    active.Main->ActivateWindow(active.Window("#chan"), true);
    active.Recv(":irc.test 311 me zed jq 10.0.0.7 * :Ann");
    active.Recv(":irc.test 318 me zed :End of WHOIS list");
    const std::vector<std::string> shown = active.ShownTexts("#chan");
    // Only the last four lines are compared, because earlier lines from the join may come before
    // them. A numeric IP is labelled as such in place of a country, and the end of WHOIS adds a
    // "-" line.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(shown.end() - 4, shown.end()),
              (std::vector<std::string>{"zed (jq@10.0.0.7) (Numeric IP) *", "zed \"Ann\"",
                                        "End of WHOIS list", "-"}));
}

TEST(Numerics, RepliesWithMissingParametersAreStillShown)
{
    // Each line stops right after our nick or the channel, so every handler must cope with
    // parameters that are not there.
    const char* lines[] = {":irc.test 311 me", ":irc.test 301 me", ":irc.test 329 me", ":irc.test 330 me",
                           ":irc.test 341 me", ":irc.test 346 me", ":irc.test 348 me #a", ":irc.test 367 me",
                           ":irc.test 367 me #a", ":irc.test 368 me", ":irc.test 271 me", ":irc.test 318 me",
                           ":irc.test 254 me", ":irc.test 221 me"};
    TSessionHarness h;
    h.LogIn();
    for (const char* line : lines) {
        const size_t before = h.ShownTexts().size();
        h.Recv(line);
        if (std::string(line) != ":irc.test 254 me") { // the channel count shows nothing
            EXPECT_GT(h.ShownTexts().size(), before) << line;
        }
    }
    // ChannelCount changes only when the first parameter is a number: a bare 254 and "many" both
    // leave it at 0, while "42" sets it to 42.
    EXPECT_EQ(h.Server->ChannelCount, 0);
    h.Recv(":irc.test 254 me many :channels formed");
    EXPECT_EQ(h.Server->ChannelCount, 0);
    h.Recv(":irc.test 254 me 42 :channels formed");
    EXPECT_EQ(h.Server->ChannelCount, 42);
}

TEST(Numerics, UserhostRepliesEndTheLookupsWaitingForThem)
{
    TSessionHarness h;
    h.LogIn();
    // AwaitUserhost queues a lookup for zed. The 302 answer stores zed's address in AddressList
    // and removes the request.
    h.Server->AwaitUserhost("zed");
    // The "*" and "+" markers around "=" are dropped, so "zed*=+zed@pc7" stores the address
    // "zed@pc7".
    h.Recv(":irc.test 302 me :zed*=+zed@pc7");
    EXPECT_EQ(h.Server->AddressList.at("zed").Address, "zed@pc7");
    EXPECT_TRUE(h.Server->PendingUserhost.empty());

    // No such nick: the lookup ends with an empty address.
    h.Server->AwaitUserhost("ann");
    // An empty 302 still ends the pending lookup. ann gets an entry with an empty address, not no
    // entry at all.
    h.Recv(":irc.test 302 me :");
    ASSERT_EQ(h.Server->AddressList.count("ann"), 1u);
    EXPECT_EQ(h.Server->AddressList.at("ann").Address, "");
    EXPECT_TRUE(h.Server->PendingUserhost.empty());

    // The user's own USERHOST is answered in the window.
    h.Recv(":irc.test 999 me x"); // unrelated traffic in between changes nothing
    // A USERHOST typed by the user goes to the server as typed.
    h.Server->TypeLine("/userhost bob");
    EXPECT_TRUE(h.ExpectSent("USERHOST bob"));
    h.Recv(":irc.test 302 me :bob=-b@host");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "bob=-b@host"));
    // The answer to a typed USERHOST is shown as text but is not stored in AddressList.
    EXPECT_EQ(h.Server->AddressList.count("bob"), 0u);
}

TEST(Numerics, AUserhostErrorEndsTheRequestItAnswersOnly)
{
    const char* errors[] = {
        ":irc.test 461 me USERHOST :Not enough parameters",
        ":irc.test 263 me USERHOST :Server load is temporarily too heavy. Please wait a while and try again.",
        ":irc.test 451 me USERHOST :You have not registered",
    };
    // Each error is tried in a fresh harness so no request carries over from the previous error.
    for (const char* error : errors) {
        TSessionHarness h;
        h.LogIn();
        // The error names USERHOST, so it ends the request that this typed command started.
        h.Server->TypeLine("/userhost");
        h.Recv(error);
        EXPECT_TRUE(h.Server->PendingUserhost.empty()) << error;
        // The next lookup gets its own reply, not the place of the failed request.
        QTimer::singleShot(50, [&] { h.Recv(":irc.test 302 me :zed=+jq@pc7"); });
        EXPECT_EQ(h.Server->FindAddress("zed"), "jq@pc7") << error;
        // A lookup the server refuses ends with nothing, and leaves nothing behind.
        QTimer::singleShot(50, [&] { h.Recv(error); });
        EXPECT_EQ(h.Server->FindAddress("ann"), "") << error;
        EXPECT_TRUE(h.Server->PendingUserhost.empty()) << error;
        // Unlike an empty 302 reply, a refusal leaves no AddressList entry for ann.
        EXPECT_EQ(h.Server->AddressList.count("ann"), 0u) << error;
    }
}

TEST(Numerics, UnansweredUserhostRequestsExpireAndGoWithTheConnection)
{
    TSessionHarness h;
    h.LogIn();
    h.Server->TypeLine("/userhost bob"); // never answered
    // Moving the request's Tick back by UserhostTimeoutMs makes it count as expired without a real
    // wait.
    h.Server->PendingUserhost.front().Tick -= TServerForm::UserhostTimeoutMs;
    QTimer::singleShot(50, [&] { h.Recv(":irc.test 302 me :zed=+jq@pc7"); });
    // The expired bob request must not take zed's reply: FindAddress still gets "jq@pc7", and
    // afterwards nothing is pending.
    EXPECT_EQ(h.Server->FindAddress("zed"), "jq@pc7");
    EXPECT_TRUE(h.Server->PendingUserhost.empty());

    // The address list's minute forgets them as well.
    h.Server->TypeLine("/userhost bob");
    h.Server->PendingUserhost.front().Tick -= TServerForm::UserhostTimeoutMs;
    // IALTimerTimer is called directly in place of waiting for its timer to fire.
    h.Server->IALTimerTimer();
    EXPECT_TRUE(h.Server->PendingUserhost.empty());

    h.Server->TypeLine("/userhost bob");
    h.Server->AwaitUserhost("ann");
    // The ERROR line drops the connection (ConnState 0), which must clear both the typed request
    // and the awaited one.
    h.Recv("ERROR :Closing Link: me[host] (Bye)");
    EXPECT_EQ(h.Server->ConnState(), 0);
    EXPECT_TRUE(h.Server->PendingUserhost.empty());
}

TEST(Numerics, InviteAndExceptionListsSayWhenTheyAreEmpty)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    // A 347 with no 346 before it reports an empty list. After an entry has arrived, the server's
    // own end text is shown with the channel in front.
    h.Recv(":irc.test 347 me #chan :End of Channel Invite List");
    EXPECT_TRUE(h.ExpectShown("#chan", 7, clMode, "Invite list for #chan is empty"));
    h.Recv(":irc.test 346 me #chan *!*@friend.example zed 1700000000");
    EXPECT_TRUE(h.ExpectShown("#chan", 7, clMode, "*!*@friend.example zed 1700000000"));
    h.Recv(":irc.test 347 me #chan :End of Channel Invite List");
    EXPECT_TRUE(h.ExpectShown("#chan", 7, clMode, "#chan End of Channel Invite List"));

    h.Recv(":irc.test 349 me #chan :End of Channel Exception List");
    EXPECT_TRUE(h.ExpectShown("#chan", 7, clMode, "Exception List for #chan is empty"));
    // An exception entry with a setter and a numeric time is shown as "by ... on Added <time>". An
    // entry with trailing text shows only the mask.
    h.Recv(":irc.test 348 me #chan *!*@a.example zed 1700000000");
    EXPECT_TRUE(h.ExpectShown("#chan", 7, clMode,
                              "*!*@a.example by zed on Added " + UnixTimeToStr("c", 1700000000)));
    h.Recv(":irc.test 348 me #chan *!*@b.example :trusted bot");
    EXPECT_TRUE(h.ExpectShown("#chan", 7, clMode, "*!*@b.example"));
    h.Recv(":irc.test 349 me #chan :End of Channel Exception List");
    EXPECT_TRUE(h.ExpectShown("#chan", 7, clMode, "End of Exception List"));

    // A list for a channel without a window of ours is shown in the server window.
    h.Recv(":irc.test 346 me #other *!*@x.example");
    EXPECT_TRUE(h.ExpectShown("", 7, clMode, "#other *!*@x.example"));
}

TEST(Numerics, ListEmptyFlagIsPerServerWindow)
{
    // Two separate harnesses, each with its own server window. The entry received by one must not
    // make the other's list count as non-empty.
    TSessionHarness one, two;
    one.LogIn();
    two.LogIn();
    one.Recv(":me!u@h JOIN #a");
    two.Recv(":me!u@h JOIN #a");
    one.Recv(":irc.test 346 me #a *!*@x.example");
    two.Recv(":irc.test 347 me #a :End of Channel Invite List");
    EXPECT_TRUE(two.ExpectShown("#a", 7, clMode, "Invite list for #a is empty"));
    one.Recv(":irc.test 347 me #a :End of Channel Invite List");
    EXPECT_TRUE(one.ExpectShown("#a", 7, clMode, "#a End of Channel Invite List"));
}

TEST(Numerics, BanListEntriesFillTheBanListWindow)
{
    // The shared ban list starts empty, with a view attached and hidden.
    ResetBanList(true);
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    // ClearShown empties #chan so the later count covers only the ban list lines.
    h.ClearShown("#chan");
    h.Recv(":irc.test 368 me #chan :End of Channel Ban List");
    EXPECT_TRUE(h.ExpectShown("#chan", 7, clMode, "Banlist for #chan is empty"));
    // The empty-list message is shown in the channel and does not open the window.
    EXPECT_FALSE(BanList().IsOpen());

    // The first entry opens the window, and entries fill its rows instead of going to the channel.
    h.Recv(":irc.test 367 me #chan *!*@pc7 zed 1700000000");
    EXPECT_TRUE(BanList().IsOpen());
    h.Recv(":irc.test 367 me #chan *!*@spam.example :flooding");
    h.Recv(":irc.test 368 me #chan :End of Channel Ban List");
    EXPECT_TRUE(h.ExpectShown("#chan", 7, clMode, "End of banlist"));
    // A row holds the mask, the setter and "Banned on <time>". An entry with trailing text has an
    // empty setter column and puts that text in the third column.
    ASSERT_EQ(BanList().rowCount(), 2);
    EXPECT_EQ(BanList().Rows()[0],
              (std::vector<std::string>{"*!*@pc7", "zed", "Banned on " + UnixTimeToStr("c", 1700000000)}));
    EXPECT_EQ(BanList().Rows()[1], (std::vector<std::string>{"*!*@spam.example", "", "flooding"}));
    // Each row carries an image through ImageRole, and ban entries use BanImage.
    EXPECT_EQ(BanList().index(0, 0).data(TBanList::ImageRole).toInt(), TBanList::BanImage);
    // Nothing but the end went to the channel window.
    EXPECT_EQ(h.ShownTexts("#chan").size(), 2u);

    // The next list starts the window anew; 50 000 masks all arrive.
    for (int i = 0; i < 50000; ++i)
        h.Recv(":irc.test 367 me #chan *!*@h" + std::to_string(i) + ".example op 1700000000");
    // The end numeric closes a list of 50 000 masks. rowCount shows that none were lost, and the
    // last row shows that arrival order is kept.
    h.Recv(":irc.test 368 me #chan :End of Channel Ban List");
    EXPECT_EQ(BanList().rowCount(), 50000);
    EXPECT_EQ(BanList().Rows().back()[0], "*!*@h49999.example");
    // The view is detached again so later tests find the shared window as ResetBanList(false)
    // leaves it.
    ResetBanList(false);
}

TEST(Numerics, BanListEntriesWithoutAWindowToShowThemAreShownAsText)
{
    // With no view attached, entries are shown as text: in the channel window when one exists,
    // otherwise in the server window with the channel name first.
    ResetBanList(false);
    TSessionHarness h;
    h.LogIn();
    h.Recv(":me!u@h JOIN #chan");
    h.Recv(":irc.test 367 me #chan *!*@pc7 zed 1700000000");
    EXPECT_TRUE(h.ExpectShown("#chan", 7, clMode,
                              "*!*@pc7 by zed (Banned on " + UnixTimeToStr("c", 1700000000) + ")"));
    h.Recv(":irc.test 367 me #elsewhere *!*@pc8 zed 1700000000");
    EXPECT_TRUE(h.ExpectShown("", 7, clMode,
                              "#elsewhere *!*@pc8 by zed (Banned on " + UnixTimeToStr("c", 1700000000) + ")"));
    // Entries shown as text never become rows.
    EXPECT_EQ(BanList().rowCount(), 0);
}

TEST(Numerics, LinksFillTheLinksWindowAfterLinksAskedForThem)
{
    TSessionHarness h;
    h.LogIn();
    // The links window is program-wide like the ban list, so its view and visibility are set
    // first.
    LinksWindow().SetViewAttached(true);
    LinksWindow().SetVisible(false);
    // /links with no mask sends "LINKS " and puts the window into collecting mode until the 365
    // arrives.
    h.Server->TypeLine("/links");
    EXPECT_TRUE(h.ExpectSent("LINKS "));
    EXPECT_TRUE(LinksWindow().Collecting());
    h.Recv(":irc.test 364 me leaf.test hub.test :1 A leaf");
    h.Recv(":irc.test 364 me hub.test hub.test :0 The hub");
    h.Recv(":irc.test 365 me * :End of LINKS list");
    EXPECT_FALSE(LinksWindow().Collecting());
    // The window opens at the end of the list, and rows keep arrival order with four columns:
    // server, hub, hop count and description.
    EXPECT_TRUE(LinksWindow().IsOpen());
    ASSERT_EQ(LinksWindow().rowCount(), 2);
    EXPECT_EQ(LinksWindow().Rows()[0], (std::vector<std::string>{"leaf.test", "hub.test", "1", "A leaf"}));
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "End of links"));

    // While the window is open LINKS does nothing; shown as text it never fills the window.
    h.Sent.clear();
    // With the window open, /links sends nothing at all.
    h.Server->TypeLine("/links");
    EXPECT_TRUE(h.Sent.empty());
    LinksWindow().SetVisible(false);
    // The -s switch is not sent; only the mask goes to the server.
    h.Server->TypeLine("/links -s *.test");
    EXPECT_TRUE(h.ExpectSent("LINKS *.test"));
    h.Recv(":irc.test 364 me leaf.test hub.test :1 A leaf");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "364 leaf.test hub.test 1 A leaf"));
    LinksWindow().SetViewAttached(false);

    // Without a window to show them in, collected links are shown as text.
    h.Server->TypeLine("/links");
    h.Recv(":irc.test 364 me far.test hub.test :2 Far away");
    h.Recv(":irc.test 365 me * :End of LINKS list");
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus, "far.test hub.test 2 Far away"));
}

TEST(Numerics, HaltedNumericHasNoEffect)
{
    TSessionHarness h;
    // The hook returns false only for "ON NUMERIC", which halts the handling of every numeric
    // while other events pass.
    h.Server->EventHook = [](const std::string& event, const std::string&, const std::string&, const std::string&,
                             const std::string&) { return event != "ON NUMERIC"; };
    h.LogIn();
    h.Server->AwaitUserhost("zed");
    h.ClearShown();
    h.Recv(":irc.test 302 me :zed=+zed@pc7");
    h.Recv(":irc.test 254 me 42 :channels formed");
    h.Recv(":irc.test 221 me +i");
    // The halted 302, 254 and 221 store no address and set no channel count, and the 221 shows
    // nothing.
    EXPECT_EQ(h.Server->AddressList.count("zed"), 0u);
    EXPECT_EQ(h.Server->ChannelCount, 0);
    // 254 still comes as an information line.
    EXPECT_EQ(h.ShownTexts(), std::vector<std::string>{"42 channels formed"});
}
