#pragma once

#include "settings/ColourScheme.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class TMainForm;
class TNimbalForm;
class TServerForm;

// A server window wired to a connection without a socket, read like a transcript:
//   h.LogIn();
//   h.Recv(":zed!jq@pc7 PRIVMSG #chan :hi");
//   EXPECT_TRUE(h.ExpectShown("#chan", 0, clOutputFg, "<zed> hi"));
//   EXPECT_TRUE(h.ExpectSent("PONG :x"));
// Every line the connection writes is recorded in Sent (without CR LF).
class TSessionHarness
{
public:
    // profile: the text of default.npf in a fresh program folder.
    explicit TSessionHarness(const std::string& profile = "");
    ~TSessionHarness();

    TTempHome Home;
    std::unique_ptr<TMainForm> Main;
    TServerForm* Server = nullptr;
    std::vector<std::string> Sent;

    // Connects the loopback and completes registration as nick on the named server
    // (001, then the MOTD unless skipMotd).
    void LogIn(const std::string& nick = "me", const std::string& server = "irc.test", bool skipMotd = false);
    // Hands one raw line to the connection.
    void Recv(const std::string& line);
    // Lines the window shows (glyph, colour slot, text); "" names the server window.
    struct TShown
    {
        int Glyph;
        uint32_t Colour;
        std::string Text;
    };
    std::vector<TShown> Shown(const std::string& window = "") const;
    std::vector<std::string> ShownTexts(const std::string& window = "") const;
    void ClearShown(const std::string& window = "");
    TNimbalForm* Window(const std::string& name) const;

    ::testing::AssertionResult ExpectShown(const std::string& window, int glyph, TColourSlot slot,
                                           const std::string& text) const;
    // A table of received lines and where and how each must be shown, checked line by line.
    struct TShownCase
    {
        std::string Line;
        std::string Window;
        int Glyph;
        TColourSlot Slot;
        std::string Shown;
    };
    void ExpectEachShown(const std::vector<TShownCase>& cases);
    ::testing::AssertionResult ExpectSent(const std::string& line) const;
    ::testing::AssertionResult ExpectNotSent(const std::string& prefix) const;
    // For lines that go through the paced send queue.
    ::testing::AssertionResult WaitSent(const std::string& line, int timeoutMs = 15000) const;
};
