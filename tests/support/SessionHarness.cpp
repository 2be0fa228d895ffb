/*
 * Drives a real main form and server window through a loopback connection for tests. The
 * constructor writes the profile into a temporary home, builds the main form and opens one server
 * window. LogIn attaches the loopback and feeds the registration replies, and Recv feeds any
 * further raw lines. Every line the connection writes is captured into Sent by the loopback
 * callback. The Expect helpers search Sent or the window's stored output and, on a miss, list
 * everything that was there. A check matches any line seen so far, not only the latest, unless
 * ClearShown emptied the window first.
 */
#include "support/SessionHarness.h"

#include "app/MainForm.h"
#include "settings/DataFolders.h"
#include "irc/XiRC.h"
#include "output/TextScroller.h"
#include "session/ServerForm.h"

#include <QTest>

TSessionHarness::TSessionHarness(const std::string& profile)
{
    // The profile is written before InitDataFolders and the form exist, so the setup below can
    // point at it. Home is the first member, so it is already the app path here.
    Home.Write("default.npf", profile);
    InitDataFolders(); // installs the shipped files (message formats, server list)
    Main = std::make_unique<TMainForm>();
    Main->Create();
    TServerSetup setup;
    setup.Profile = Home.File("default.npf");
    setup.Host = "irc.test";
    setup.Nick = "me";
    setup.AltNick = "me_";
    setup.Email = "user";
    setup.UserName = "Real Name";
    Server = Main->OpenServerWindow(setup);
}

TSessionHarness::~TSessionHarness()
{
    // The server window is deleted before the main form that opened it; Home, a member, goes after
    // both.
    delete Server;
    Main.reset();
}

void TSessionHarness::LogIn(const std::string& nick, const std::string& server, bool skipMotd)
{
    // The capture is attached before any line is received, so lines the program sends in answer to
    // 001 and the MOTD are already recorded in Sent.
    Server->FSock->ConnectLoopback([this](std::string_view line) { Sent.emplace_back(line); });
    Recv(":" + server + " 001 " + nick + " :Welcome to the test network " + nick);
    if (!skipMotd) {
        Recv(":" + server + " 375 " + nick + " :- " + server + " Message of the day -");
        Recv(":" + server + " 372 " + nick + " :- hello");
        Recv(":" + server + " 376 " + nick + " :End of MOTD command");
    }
}

void TSessionHarness::Recv(const std::string& line)
{
    // CR LF is appended, so each call delivers exactly one complete protocol line.
    Server->FSock->LoopbackReceive(line + "\r\n");
}

TNimbalForm* TSessionHarness::Window(const std::string& name) const
{
    // An empty name gives the server window itself. Any other name is looked up among its windows
    // and may be null, which Shown and ClearShown treat as no output.
    if (name.empty())
        return Server;
    return Server->LookupWindow(name, "", false);
}

std::vector<TSessionHarness::TShown> TSessionHarness::Shown(const std::string& window) const
{
    std::vector<TShown> shown;
    if (TNimbalForm* w = Window(window))
        for (size_t i = 0; i < w->Output.StoredCount(); ++i) {
            const TRawLine& line = w->Output.Stored(i);
            // The colour is the foreground of the first part only, or 0 for a line without parts.
            // A line whose later parts differ in colour still matches on its first part.
            shown.push_back({line.Glyph(), line.PartCount() ? line.Part(0).Fg : 0u, std::string(line.Text())});
        }
    return shown;
}

std::vector<std::string> TSessionHarness::ShownTexts(const std::string& window) const
{
    std::vector<std::string> texts;
    for (const TShown& s : Shown(window))
        texts.push_back(s.Text);
    return texts;
}

void TSessionHarness::ClearShown(const std::string& window)
{
    if (TNimbalForm* w = Window(window))
        w->Output.Clear();
}

void TSessionHarness::ExpectEachShown(const std::vector<TShownCase>& cases)
{
    for (const TShownCase& c : cases) {
        Recv(c.Line);
        // The received line is streamed into the failure message, so a failing row of the table
        // can be told apart.
        EXPECT_TRUE(ExpectShown(c.Window, c.Glyph, c.Slot, c.Shown)) << c.Line;
    }
}

::testing::AssertionResult TSessionHarness::ExpectShown(const std::string& window, int glyph, TColourSlot slot,
                                                        const std::string& text) const
{
    // A missing window is reported on its own, since Shown would return nothing and the failure
    // would list no lines.
    if (!Window(window))
        return ::testing::AssertionFailure() << "no window \"" << window << "\"";
    std::string seen;
    for (const TShown& s : Shown(window)) {
        // All three must match on one line: text, glyph and the colour the slot stands for.
        if (s.Text == text && s.Glyph == glyph && s.Colour == ColourOf(slot))
            return ::testing::AssertionSuccess();
        seen += "\n  [" + std::to_string(s.Glyph) + "] " + s.Text;
    }
    return ::testing::AssertionFailure() << "\"" << text << "\" (glyph " << glyph << ", "
                                         << TColourScheme::SlotName(slot) << ") not shown in \"" << window
                                         << "\"; shown:" << seen;
}

::testing::AssertionResult TSessionHarness::ExpectSent(const std::string& line) const
{
    std::string seen;
    for (const std::string& s : Sent) {
        if (s == line)
            return ::testing::AssertionSuccess();
        seen += "\n  " + s;
    }
    return ::testing::AssertionFailure() << "\"" << line << "\" not sent; sent:" << seen;
}

::testing::AssertionResult TSessionHarness::ExpectNotSent(const std::string& prefix) const
{
    for (const std::string& s : Sent)
        if (s.rfind(prefix, 0) == 0)
            return ::testing::AssertionFailure() << "\"" << s << "\" was sent";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult TSessionHarness::WaitSent(const std::string& line, int timeoutMs) const
{
    (void)QTest::qWaitFor([&] { return bool(ExpectSent(line)); }, timeoutMs);
    return ExpectSent(line);
}
