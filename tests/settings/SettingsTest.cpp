/*
 * Tests TSettings, the per-profile settings object: Load on an empty or missing profile gives
 * fixed defaults, Save writes every key even when unchanged, and changed values, lists and colours
 * read back the same. It also covers the flood-interval rules, two objects on different profiles,
 * the levels switch kept in an events file the profile names, and the shared TColourScheme
 * instance. That instance is loaded from default.npf in the temporary home and is reset at the end
 * so other tests see its defaults.
 */
#include "settings/ColourScheme.h"
#include "settings/Ini.h"
#include "settings/Settings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST(Settings, AnEmptyProfileLoadsTheDefaultsAndSavingWritesEveryKey)
{
    TTempHome home;
    home.Write("empty.npf", "");
    TSettings s;
    s.Load(home.File("empty.npf"));
    EXPECT_EQ(s.QuitMsg, "Nimbal IRC - https://github.com/nimbal-irc/nimbal");
    EXPECT_TRUE(s.HidePING);
    EXPECT_FALSE(s.HideJoins);
    EXPECT_EQ(s.DCCIgnore, ".exe;.vbs;.js");
    EXPECT_EQ(s.Interval, 500);
    EXPECT_EQ(s.Buffer, 2000);
    EXPECT_EQ(s.TBStyle, 2);
    EXPECT_EQ(s.HighlightColor, 255u);
    EXPECT_EQ(s.PerformServer, "/lusers");
    // The FServ welcome file defaults to a file in the program folder, here the temporary home.
    EXPECT_EQ(s.FServWelcome, home.File("fserv.txt"));
    EXPECT_FALSE(s.LevelsEnabled);

    // Saving a profile that held nothing writes the defaults out, so the file then holds every key
    // checked below.
    ASSERT_TRUE(s.Save(home.File("empty.npf")));
    auto ini = IniCached(home.File("empty.npf"));
    struct TKey
    {
        const char* Section;
        const char* Key;
        const char* Value;
    } keys[] = {
        {"Main", "PluginEnable", "1"},   {"Layout", "WordWrap", "1"},       {"Layout", "BGImageDM", "0"},
        {"Logs", "DateLogs", "0"},       {"Media", "Enabled", "1"},         {"DCC", "PortHigh", "2048"},
        {"Output", "HidePING", "1"},     {"Output", "Buffer", "2000"},      {"Misc", "BanMode", "2"},
        {"Perform", "Channel", "/chanmode"}, {"Highlight", "Count", "0"},   {"Ignore", "Count", "0"},
        {"Flood", "Interval", "500"},    {"Hyperlinks", "Handler", "0"},    {"FServ", "MaxGets", "5"},
        {"Highlight", "Color", "255"},   {"Notify", "UseActiveWin", "0"},   {"DCC", "Ignore", ".exe;.vbs;.js"},
    };
    // <missing> marks a key Save did not write, as distinct from one written empty.
    for (const TKey& k : keys)
        EXPECT_EQ(ini->ReadString(k.Section, k.Key, "<missing>"), k.Value) << k.Section << "/" << k.Key;
}

TEST(Settings, ChangedValuesRoundTripAndQuirksHold)
{
    TTempHome home;
    const std::string profile = home.File("p.npf");
    TSettings s;
    s.Load(profile);
    s.Timestamps = true;
    s.BGImageDM = 2;
    s.HighlightWords = {"nimbal", "zed"};
    s.IgnoreList = {"*!*@bad.host"};
    // A value with the top bit set must survive as unsigned 32 bits.
    s.HighlightColor = 0x80000008;
    s.DCCIgnore = "";
    s.QuitMsg = "gone fishing";
    ASSERT_TRUE(s.Save(profile));

    TSettings r;
    r.Load(profile);
    EXPECT_TRUE(r.Timestamps);
    EXPECT_EQ(r.BGImageDM, 2);
    EXPECT_EQ(r.HighlightWords, s.HighlightWords);
    EXPECT_EQ(r.IgnoreList, s.IgnoreList);
    EXPECT_EQ(r.HighlightColor, 0x80000008u);
    EXPECT_EQ(r.DCCIgnore, ""); // present but empty: no ignored types
    EXPECT_EQ(r.QuitMsg, "gone fishing");

    // An interval of zero or below loads as 1.
    for (const char* interval : {"0", "-20"}) {
        IniWrite(profile, "Flood", "Interval", interval);
        r.Load(profile);
        EXPECT_EQ(r.Interval, 1) << interval;
    }
    // Turning flood control off sets the interval to 0 and a second call keeps it 0; turning it on
    // takes the given 900.
    r.SetOutgoingFloodControl(false, 900);
    EXPECT_EQ(r.Interval, 0);
    r.SetOutgoingFloodControl(false, 900);
    EXPECT_EQ(r.Interval, 0);
    r.SetOutgoingFloodControl(true, 900);
    EXPECT_EQ(r.Interval, 900);
}

TEST(Settings, TwoWindowsOnDifferentProfilesStayIndependent)
{
    TTempHome home;
    TSettings a, b;
    a.Load(home.File("a.npf"));
    b.Load(home.File("b.npf"));
    a.AutoRejoin = true;
    // Only a's file is written; b's object and its missing file stay untouched.
    a.Save(home.File("a.npf"));
    EXPECT_FALSE(b.AutoRejoin);
    EXPECT_FALSE(home.Exists("b.npf"));
    // Reloading b, still with no file, again gives the default false.
    b.Load(home.File("b.npf"));
    EXPECT_FALSE(b.AutoRejoin);
}

TEST(Settings, LevelsSwitchLivesInTheEventsFileAndIsAnnounced)
{
    TTempHome home;
    home.Write("p.npf", "[Events]\nEventsFile=my-events.ini\n");
    TSettings s;
    std::vector<std::string> shown;
    s.OnStatus = [&](const std::string& text) { shown.push_back(text); };
    s.Load(home.File("p.npf"));
    // Enabling announces through OnStatus; setting the same value again says nothing.
    s.SetLevelsEnabled(true);
    s.SetLevelsEnabled(true); // no change, no second line
    EXPECT_EQ(shown, std::vector<std::string>{"Events have been enabled"});
    // The switch is written to the events file named in the profile, not to the profile itself.
    EXPECT_EQ(IniRead("my-events.ini", "Levels", "Enabled", ""), "1");
    TSettings again;
    again.Load(home.File("p.npf"));
    EXPECT_TRUE(again.LevelsEnabled);
    s.SetLevelsEnabled(false);
    EXPECT_EQ(shown.back(), "Events have been disabled");
}

TEST(ColourScheme, LoadsFromTheActiveProfileAndWritesSingleSlots)
{
    TTempHome home;
    TColourScheme& scheme = TColourScheme::Instance();
    // The scheme is one shared instance, so it starts from the defaults whatever earlier tests
    // left in it.
    scheme.ResetDefaults();
    LoadColourScheme(); // no profile at all: the built-in defaults
    EXPECT_EQ(ColourOf(clOutputBg), 0x80000005u);
    EXPECT_EQ(ColourOf(clNickListHalfOps), 0x4080FFu);
    EXPECT_EQ(ColourOf(clNotice), 0x000080u);

    // Key names match without case, and an unparsable value leaves its slot at the default.
    home.Write("default.npf", "[Colors]\nCLOUTPUTBG=-2147483640\nclJoin=16711680\nclError=garbage\n");
    LoadColourScheme();
    EXPECT_EQ(ColourOf(clOutputBg), 0x80000008u); // a negative decimal is the same 32 bits
    EXPECT_EQ(ColourOf(clJoin), 0xFF0000u);
    EXPECT_EQ(ColourOf(clError), 0x000080u);

    // SetColourSlot changes the slot in memory and writes the key to default.npf.
    SetColourSlot("clKick", 0x123456);
    EXPECT_EQ(ColourOf(clKick), 0x123456u);
    EXPECT_EQ(IniRead("default.npf", "Colors", "clKick", ""), std::to_string(0x123456));
    SetColourSlot("clkick", 1); // not an exact name: no slot changes, the key is still written
    EXPECT_EQ(ColourOf(clKick), 0x123456u);
    EXPECT_EQ(IniRead("default.npf", "Colors", "clKick", ""), "1");

    // SaveTo and LoadFrom round-trip the scheme through another file.
    scheme.SaveTo(home.File("copy.npf"));
    scheme.ResetDefaults();
    scheme.LoadFrom(home.File("copy.npf"));
    EXPECT_EQ(ColourOf(clOutputBg), 0x80000008u);
    EXPECT_EQ(ColourOf(clJoin), 0xFF0000u);
    // Reset again so the shared scheme does not carry these colours into later tests.
    scheme.ResetDefaults();
}
