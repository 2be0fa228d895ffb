// What a new program folder starts with, and that a value a profile already stores is kept.
#include "app/MainForm.h"
#include "irc/IdentityCheck.h"
#include "irc/XiRC.h"
#include "services/IdentResponder.h"
#include "session/NewConnection.h"
#include "session/ServerForm.h"
#include "settings/FontSetting.h"
#include "settings/Ini.h"
#include "settings/Settings.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

std::string Flag(bool on)
{
    return on ? "1" : "0";
}

// Each value as the part of the program that uses it reads it.
struct TDefault
{
    const char* Section;
    const char* Key;
    std::string Fresh;  // with nothing stored
    const char* Stored; // stored in the profile, and read back unchanged
    std::function<std::string(TSessionHarness&)> Read;
};

std::string Identity(TSessionHarness& h, size_t field)
{
    TNewConnection model(h.Server->Profile);
    model.Load();
    const std::string values[] = {model.Nicknames.at(0), model.Nicknames.at(1), model.Email};
    return values[field];
}

} // namespace

TEST(ProfileDefaults, ANewProfileStartsWithTheNewDefaultsAndAStoredValueWins)
{
    TScriptedPlatform platform;
    platform.Login = "kim";
    platform.NotificationArea = true;
    const TDefault table[] = {
        {"Output", "Buffer", "2000", "128", [](TSessionHarness& h) { return std::to_string(h.Server->Output.MaxBuffer); }},
        {"Highlight", "Enabled", "1", "0", [](TSessionHarness& h) { return Flag(h.Server->Settings.HighlightEnabled); }},
        {"Highlight", "Nick", "1", "0", [](TSessionHarness& h) { return Flag(h.Server->Settings.HighlightNick); }},
        {"Layout", "TrayIcon", "1", "0",
         [](TSessionHarness& h) { return Flag(h.Server->Settings.TrayIcon) + Flag(h.Main->Layout.TrayIcon); }},
        {"Main", "Nick1", "kim", "zed", [](TSessionHarness& h) { return Identity(h, 0); }},
        {"Main", "Nick2", "kim_", "zed_", [](TSessionHarness& h) { return Identity(h, 1); }},
        {"Main", "Email", "kim", "zed@example.org", [](TSessionHarness& h) { return Identity(h, 2); }},
        // What a window opened on the profile without the dialog connects with.
        {"Main", "Nick1", "kim", "zed",
         [](TSessionHarness& h) { return h.Main->OpenProfile(h.Server->Profile)->FSock->UserInfo.Nick; }},
        {"Main", "Email", "kim", "zed@example.org",
         [](TSessionHarness& h) { return h.Main->OpenProfile(h.Server->Profile)->FSock->UserInfo.Email; }},
        {"Ident", "User", "kim", "USER", [](TSessionHarness& h) { return TIdentSettings::Read(h.Server->Profile).User; }},
        {"Ident", "System", "UNIX", "WIN32",
         [](TSessionHarness& h) { return TIdentSettings::Read(h.Server->Profile).System; }},
        {"CTCP", "ClientInfo", DefaultCtcpClientInfo(), "I am somebody's client",
         [](TSessionHarness& h) { return h.Server->FSock->CTCPInfo.ClientInfo; }},
        {"CTCP", "Finger", DefaultCtcpVersion(), "ask me",
         [](TSessionHarness& h) { return h.Server->FSock->CTCPInfo.Finger; }},
        {"Fonts", "ChannelName", "", "Tahoma",
         [](TSessionHarness& h) {
             TFontDesc font;
             ReadFontSetting(font, h.Server->Profile, "Channel");
             return font.Name;
         }},
        {"Fonts", "ChannelSize", "0", "8",
         [](TSessionHarness& h) {
             TFontDesc font;
             ReadFontSetting(font, h.Server->Profile, "Channel");
             return std::to_string(font.Size);
         }},
    };
    for (const TDefault& d : table) {
        const std::string name = std::string(d.Section) + "/" + d.Key;
        TSessionHarness fresh;
        std::string expected = d.Fresh;
        if (name == "Layout/TrayIcon")
            expected += expected; // the server window's record and the main window agree
        EXPECT_EQ(d.Read(fresh), expected) << name << " of a new profile";

        TSessionHarness stored("[" + std::string(d.Section) + "]\n" + d.Key + "=" + d.Stored + "\n");
        expected = d.Stored;
        if (name == "Layout/TrayIcon")
            expected += expected;
        EXPECT_EQ(d.Read(stored), expected) << name << " stored";
    }

    // Without a notification area a new profile keeps the icon off.
    platform.NotificationArea = false;
    TSessionHarness noArea;
    EXPECT_FALSE(noArea.Server->Settings.TrayIcon);
    EXPECT_FALSE(noArea.Main->Layout.TrayIcon);
}

// Profiles written before lines naming the nick were highlighted keep highlighting as they did;
// once saved, the choice is stored like any other.
TEST(ProfileDefaults, AProfileSavedBeforeNickHighlightingKeepsItsHighlighting)
{
    TTempHome home;
    home.Write("old.npf", "[Highlight]\nEnabled=1\nCount=1\n1=pizza\n");
    TSettings old;
    old.Load(home.File("old.npf"));
    EXPECT_TRUE(old.HighlightEnabled);
    EXPECT_FALSE(old.HighlightNick);
    ASSERT_TRUE(old.Save(home.File("old.npf")));
    EXPECT_EQ(IniRead(home.File("old.npf"), "Highlight", "Nick", ""), "0");

    home.Write("new.npf", "");
    TSettings fresh;
    fresh.Load(home.File("new.npf"));
    EXPECT_TRUE(fresh.HighlightNick);
    fresh.HighlightNick = false;
    ASSERT_TRUE(fresh.Save(home.File("new.npf")));
    fresh.Load(home.File("new.npf"));
    EXPECT_FALSE(fresh.HighlightNick);
}

// The login name is what a new profile suggests, made into a nick and a user name the server
// takes.
TEST(ProfileDefaults, TheLoginNameBecomesANickAndAUserNameTheServerTakes)
{
    TScriptedPlatform platform;
    struct
    {
        const char* Login;
        const char* Nick;
        const char* AltNick;
        const char* User;
    } cases[] = {
        {"kim", "kim", "kim_", "kim"},
        {"john.doe", "johndoe", "johndoe_", "john.doe"},
        {"1st-user", "st-user", "st-user_", "1st-user"},
        {"DOMAIN\\ann", "DOMAIN\\ann", "DOMAIN\\ann_", "DOMAINann"},
        {"jos\xC3\xA9 m", "josm", "josm_", "josm"},
        {"averyveryverylongloginname", "averyveryverylo", "averyveryveryl_", "averyveryverylongloginname"},
        {"", "nimbal", "nimbal_", "nimbal"},
        {"12345", "nimbal", "nimbal_", "12345"},
    };
    for (const auto& c : cases) {
        platform.Login = c.Login;
        EXPECT_EQ(DefaultNick(1), c.Nick) << c.Login;
        EXPECT_EQ(DefaultNick(2), c.AltNick) << c.Login;
        EXPECT_EQ(DefaultUserName(), c.User) << c.Login;
        EXPECT_EQ(NickProblem(DefaultNick(1)), "") << c.Login;
        EXPECT_EQ(NickProblem(DefaultNick(2)), "") << c.Login;
        EXPECT_EQ(UserWordProblem(DefaultUserName()), "") << c.Login;
    }
}
