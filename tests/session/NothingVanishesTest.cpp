#include "app/MainForm.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "support/SessionHarness.h"
#include "windows/ChildForm.h"

#include <gtest/gtest.h>

// Whatever the server sends shows up somewhere: numerics and events without a handler of
// their own are shown in the server window as readable text.
TEST(NothingVanishes, UnhandledNumericsAndEventsAreShownReadably)
{
    const std::vector<TSessionHarness::TShownCase> cases = {
        {":irc.test 421 me FOOBAR :Unknown command", "", 13, clError, "FOOBAR Unknown command"},
        {":irc.test 401 me zed :No such nick or channel name", "", 13, clError, "zed No such nick or channel name"},
        {":irc.test 461 me JOIN :Syntax error", "", 13, clError, "JOIN Syntax error"},
        {":irc.test 251 me :There are 3 users and 0 services on 1 servers", "", 0, clOutputFg,
         "There are 3 users and 0 services on 1 servers"},
        {":irc.test 252 me 1 :operator(s) online", "", 0, clOutputFg, "1 operator(s) online"},
        {":irc.test 311 me zed jq pc7 * :Ann Example", "", 12, clStatus, "zed (jq@pc7)  *"},
        {":irc.test 318 me zed :End of WHOIS list", "", 12, clStatus, "End of WHOIS list"},
        {":irc.test 042 me XYZ123 :your unique ID", "", 12, clStatus, "042 XYZ123 your unique ID"},
        {":irc.test 302 me :zed=+jq@pc7", "", 12, clStatus, "302 zed=+jq@pc7"}, // typed USERHOST
        {":irc.test 333 me #a zed soon", "", 12, clStatus, "333 #a zed soon"},  // no time to read
        {":irc.test 321 me Channel :Users Name", "", 12, clStatus, "Listing channels"},
        {":irc.test 323 me :End of LIST", "", 12, clStatus, "End of list"},
        {":irc.test 801 me #a :knock knock", "", 16, clIRCX, "#a :knock knock"},
        {":irc.test 913 me #a :No access", "", 13, clError, "#a No access"},
        {":irc.test 042 me", "", 12, clStatus, "042"},
    };
    TSessionHarness h;
    h.LogIn();
    h.ExpectEachShown(cases);
}

TEST(NothingVanishes, TheRejectedIrcxProbeIsNotShown)
{
    TSessionHarness h;
    h.LogIn();
    h.Server->IRCXMode = true;
    h.ClearShown();
    h.Recv(":irc.test 421 me ISIRCX :Unknown command");
    EXPECT_FALSE(h.Server->IRCXMode);
    EXPECT_TRUE(h.ShownTexts().empty());
}

TEST(NothingVanishes, NoMotdEndsTheMotdLikeItsLastLine)
{
    {
        TSessionHarness h("[Main]\nmi=1\n[AutoExec]\nCount=1\n1=/quote PRIVMSG nickserv :autoexec\n");
        h.LogIn("me", "irc.test", true);
        EXPECT_FALSE(h.Server->KeepAliveTimer.isActive());
        h.Recv(":irc.test 422 me :MOTD file is missing");
        EXPECT_TRUE(h.ExpectShown("", 13, clError, "MOTD file is missing"));
        EXPECT_TRUE(h.Server->KeepAliveTimer.isActive());
        EXPECT_TRUE(h.ExpectSent("MODE me +i"));
        EXPECT_TRUE(h.WaitSent("PRIVMSG nickserv :autoexec"));
    }
    // An "ON ERROR" handler that halts takes the end of the MOTD with it.
    TSessionHarness halted("[Main]\nmi=1\n");
    halted.Server->EventHook = [](const std::string& event, const std::string&, const std::string&,
                                  const std::string&, const std::string&) { return event != "ON ERROR"; };
    halted.LogIn("me", "irc.test", true);
    halted.Recv(":irc.test 422 me :MOTD file is missing");
    EXPECT_TRUE(halted.ExpectNotSent("MODE"));
}

TEST(NothingVanishes, PrivateMessagesFromABarePrefixAreShown)
{
    TSessionHarness h;
    h.LogIn();
    h.Recv(":NickServ PRIVMSG me :please identify");
    EXPECT_TRUE(h.ExpectShown("NickServ", 0, clOutputFg, "<NickServ> please identify"));
    h.Recv(":irc.test PRIVMSG me :maintenance at noon");
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "<irc.test> maintenance at noon"));
    EXPECT_EQ(h.Window("irc.test"), nullptr);
}

// Others can make us open windows (queries, channels they name); past the bound their lines
// come to the server window, and a flood of distinct names never stalls the session.
TEST(NothingVanishes, ManyDistinctSendersOpenBoundedWindowsAndLoseNoLine)
{
    TSessionHarness h;
    h.LogIn();
    const size_t bound = TServerForm::MaxTrafficWindows;
    const auto send = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            h.Recv(":n" + std::to_string(i) + "!u@h PRIVMSG me :hello " + std::to_string(i));
    };
    send(0, bound + 1);
    EXPECT_EQ(h.Server->WindowList.size(), bound);
    EXPECT_TRUE(h.ExpectShown("n0", 0, clOutputFg, "<n0> hello 0"));
    EXPECT_TRUE(h.ExpectShown("", 12, clStatus,
                              std::to_string(bound) + " windows are open: lines for further channels and nicks are shown here"));
    send(bound + 1, 100000);
    EXPECT_EQ(h.Server->WindowList.size(), bound);
    EXPECT_TRUE(h.ExpectShown("", 0, clOutputFg, "[n99999] <n99999> hello 99999"));
    // Nicks that already have a window keep getting their lines there.
    h.Recv(":n7!u@h PRIVMSG me :again");
    EXPECT_TRUE(h.ExpectShown("n7", 0, clOutputFg, "<n7> again"));

    // Channels named by others' joins count against the same bound; our own joins never do.
    h.Recv(":zed!u@h JOIN #elsewhere");
    EXPECT_EQ(h.Window("#elsewhere"), nullptr);
    EXPECT_TRUE(h.ExpectShown("", 2, clJoin, "[#elsewhere] zed (u@h) joined #elsewhere"));
    h.Recv(":me!u@h JOIN #mine");
    EXPECT_NE(h.Window("#mine"), nullptr);

    // Closing windows makes room again.
    qobject_cast<TChildForm*>(h.Window("n1"))->Close();
    qobject_cast<TChildForm*>(h.Window("n2"))->Close();
    h.Recv(":fresh!u@h PRIVMSG me :hi");
    EXPECT_TRUE(h.ExpectShown("fresh", 0, clOutputFg, "<fresh> hi"));
}
