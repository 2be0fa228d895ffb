/*
 * Checks how the session answers CTCP SOUND requests and the sound commands, using TFakePlayer as
 * the player and a scripted platform that records what is handed to the desktop. TFakePlayer
 * registers itself as the process-wide player for as long as it lives and records each play and
 * stop. TSoundSession builds a logged-in harness in #chan with chosen [Media] settings, a sound
 * folder holding ding.wav and sub/Rupert.wav, and an event hook that logs ON SOUND and ON NOSOUND.
 * Tests send requests as zed, then compare played paths, logged events and shown lines. The lookup
 * tests call FindMediaFile, FindSoundAlike and PeerSoundName directly on a temporary folder tree.
 */
#include "platform/SoundPlayer.h"
#include "session/SoundRequests.h"

#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "support/ScriptedPlatform.h"
#include "support/SessionHarness.h"
#include "text/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A player whose state and failures a test decides.
class TFakePlayer : public TSoundPlayer
{
public:
    // Registration ties the global player to this object's lifetime; in TSoundSession it is
    // declared after H, so it is destroyed before the harness.
    TFakePlayer() { SetSoundPlayer(this); }
    ~TFakePlayer() override { SetSoundPlayer(nullptr); }
    TState State() const override { return Now; }
    void Stop() override { ++Stops; }
    // Records the path first, then, when FailWith is set, reports the failure at once through the
    // callback, so the session's failure handling runs within the same request.
    void Play(const std::string& path, TFailed failed) override
    {
        Played.push_back(path);
        if (!FailWith.empty())
            failed(FailWith, Unsupported);
    }
    TState Now = TState::Stopped;
    std::string FailWith;
    // Set along with FailWith in the UseMediaTypes test, where the failed file is then opened by
    // the desktop.
    bool Unsupported = false;
    int Stops = 0;
    std::vector<std::string> Played;
};

// A logged-in session in #chan with a sound folder holding a few files.
struct TSoundSession
{
    // The media text follows a [Media] header, so each of its lines becomes a key of that section;
    // every session also gets Flood Interval=1.
    explicit TSoundSession(const std::string& media = "")
        : H("[Flood]\nInterval=1\n[Media]\n" + media)
    {
        H.LogIn();
        H.Recv(":me!u@my.host JOIN :#chan");
        // Only the two sound events are logged, as event|text|target|nick; setting EventsAnswer to
        // false makes the hook refuse, which stops both the sound and its line.
        H.Server->EventHook = [this](const std::string& event, const std::string& text, const std::string& target,
                                     const std::string&, const std::string& nick) {
            if (event == "ON SOUND" || event == "ON NOSOUND")
                Events.push_back(event + "|" + text + "|" + target + "|" + nick);
            return EventsAnswer;
        };
        Sound("ding.wav");
        Sound("sub/Rupert.wav");
        // The join lines are cleared from both windows the tests inspect, so each test sees only
        // what its own requests produced.
        H.ClearShown("#chan");
        H.ClearShown("");
    }
    void Sound(const std::string& name) { H.Home.Write("Sounds/" + name, "RIFF....WAVE"); }
    std::string InSounds(const std::string& name) const { return SoundPath() + name; }
    // Wraps the line in \x01 delimiters, giving a CTCP SOUND sent by zed to #chan.
    void Request(const std::string& line) { H.Recv(":zed!jq@pc7 PRIVMSG #chan :\x01SOUND " + line + "\x01"); }

    TSessionHarness H;
    TFakePlayer Player;
    std::vector<std::string> Events;
    bool EventsAnswer = true;
};

} // namespace

TEST(SoundLookup, FindsTheLastMatchOfADepthFirstWalkAndNothingOutsideTheFolder)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/";
    auto write = [&](const std::string& name) {
        // section(0, -2) drops the last path part, so mkpath creates the parent folders before the
        // empty file is opened.
        QDir().mkpath(QString::fromStdString(root + name).section('/', 0, -2));
        QFile f(QString::fromStdString(root + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    write("sounds/a/bell.wav");
    write("sounds/b/BELL.WAV");
    write("sounds/bell.wav");
    write("sounds/c/Robert.mid");
    write("sounds/folder.wav/inside.wav");
    write("outside/secret.wav");
    // The link sits inside the sound folder but points at outside; the secret.wav case shows the
    // walk does not follow it.
    ASSERT_TRUE(QFile::link(QString::fromStdString(root + "outside"), QString::fromStdString(root + "sounds/link")));
    const std::string sounds = root + "sounds/";

    struct TCase
    {
        const char* Name;
        bool Alike;
        std::string Found;
    } cases[] = {
        // Files of a folder before its sub-folders, names without regard to case: b/ comes last.
        {"bell.wav", false, sounds + "b/BELL.WAV"},
        {"inside.wav", false, sounds + "folder.wav/inside.wav"},
        {"folder.wav", false, ""},
        {"secret.wav", false, ""},   // only reachable through a linked folder
        {"Rupert.mid", true, sounds + "c/Robert.mid"},
        {"Rupert.mid", false, ""},
        {"Rupert.wav", true, ""},     // extensions count in the phonetic key
        {"", false, ""},
        {"...", true, ""},
    };
    // The walk meets sounds/bell.wav, then a/bell.wav, then b/BELL.WAV and keeps the last one.
    // Alike cases compare phonetic keys, so Rupert.mid finds Robert.mid, while the others need the
    // name itself.
    for (const TCase& c : cases) {
        const std::string found = c.Alike ? FindSoundAlike(sounds, c.Name) : FindMediaFile(sounds, c.Name);
        EXPECT_EQ(found, c.Found) << c.Name << (c.Alike ? " (alike)" : "");
    }
    // A sound folder that does not exist yields an empty result.
    EXPECT_EQ(FindMediaFile(root + "missing/", "bell.wav"), "");
}

TEST(SoundLookup, APeersFileNameKeepsOnlyItsOwnName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ding.wav", "ding.wav"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\windows\\evil.wav", "evil.wav"},
        {"/tmp/x.wav", "x.wav"},
        {"..", ""},
        {"sub/", ""},
    };
    // Everything up to the last slash or backslash is dropped, so parent references cannot leave
    // the sound folder; a bare .. or a name ending in a separator leaves nothing.
    for (const auto& [file, name] : cases)
        EXPECT_EQ(PeerSoundName(file), name) << file;
}

TEST(SoundRequests, ARequestIsPlayedFromTheSoundFolderAndShownInItsWindow)
{
    TSoundSession s;
    s.Request("ding.wav hear http://example.org/x");
    // The played path is the sound folder's own file, and the event carries the whole request,
    // file name included.
    ASSERT_EQ(s.Player.Played, std::vector<std::string>{s.InSounds("ding.wav")});
    EXPECT_EQ(s.Events, std::vector<std::string>{"ON SOUND|ding.wav hear http://example.org/x|#chan|zed"});
    const auto shown = s.H.Shown("#chan");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Glyph, 15);
    EXPECT_EQ(shown[0].Colour, ColourOf(clMedia));
    // The shown line drops the file name, leaving the nick, a space and the message.
    EXPECT_EQ(StripAttrs(shown[0].Text), "zed hear http://example.org/x");

    // A file with no message: the nick alone, or with "ShowEvents" the file.
    s.H.ClearShown("#chan");
    s.Request("ding.wav");
    // With no message the line is the nick and a trailing space.
    EXPECT_TRUE(s.H.ExpectShown("#chan", 15, clMedia, "zed "));
    TSoundSession events("ShowEvents=1\n");
    events.Request("ding.wav");
    EXPECT_TRUE(events.H.ExpectShown("#chan", 15, clMedia, "zed ding.wav"));

    // A request sent to us alone shows in the sender's query window.
    ASSERT_NE(s.H.Server->LookupWindow("zed", "jq@pc7", true), nullptr);
    // The request is addressed to us, so the event's target becomes the sender's nick.
    s.H.Recv(":zed!jq@pc7 PRIVMSG me :\x01SOUND ding.wav just you\x01");
    EXPECT_TRUE(s.H.ExpectShown("zed", 15, clMedia, "zed just you"));
    EXPECT_EQ(s.Events.back(), "ON SOUND|ding.wav just you|zed|zed");
}

TEST(SoundRequests, APeerCanNameOnlyFilesInsideTheSoundFolder)
{
    TSoundSession s("ShowErrors=1\n");
    s.H.Home.Write("outside/secret.wav", "RIFF");
    // Both the absolute path and the backslash path reduce to secret.wav, which is looked for only
    // in the sound folder; the error names that sound-folder path.
    for (const std::string& file : {s.H.Home.File("outside/secret.wav"), std::string("outside\\secret.wav")})
        s.Request(file + " hi");
    EXPECT_TRUE(s.Player.Played.empty());
    EXPECT_TRUE(s.H.ExpectShown("", 13, clError, "Media file " + SoundPath() + "secret.wav not found"));
    // A peer naming a folder path of a file that is in the sound folder gets that file.
    s.Request("C:\\sounds\\ding.wav hi");
    EXPECT_EQ(s.Player.Played, std::vector<std::string>{s.InSounds("ding.wav")});
}

TEST(SoundRequests, OurOwnRequestMayNameAFileByItsPath)
{
    TSoundSession s;
    s.H.Home.Write("mine/own.wav", "RIFF");
    // Our own request sends only the file name to the channel but plays the file at the path
    // given.
    s.H.Server->Interpreter->ExecuteLine("#chan", "/sound #chan " + s.H.Home.File("mine/own.wav") + " listen", false);
    EXPECT_TRUE(s.H.WaitSent("PRIVMSG #chan :\x01SOUND own.wav listen\x01"));
    EXPECT_EQ(s.Player.Played, std::vector<std::string>{s.H.Home.File("mine/own.wav")});
    EXPECT_TRUE(s.H.ExpectShown("#chan", 15, clMedia, "me listen"));
}

TEST(SoundRequests, MissingFilesFireNoSoundAndShowAnErrorOnlyWhenAsked)
{
    struct TCase
    {
        const char* Media;
        bool ErrorShown;
        bool RequestShown;
    } cases[] = {
        {"", false, false},
        {"ShowErrors=1\n", true, true},
    };
    // ON NOSOUND fires in both cases; only ShowErrors brings the error line and the request line
    // in #chan.
    for (const TCase& c : cases) {
        TSoundSession s(c.Media);
        s.Request("nothere.wav hi");
        EXPECT_TRUE(s.Player.Played.empty());
        EXPECT_EQ(s.Events, std::vector<std::string>{"ON NOSOUND|nothere.wav hi|#chan|zed"});
        EXPECT_EQ(bool(s.H.ExpectShown("", 13, clError, "Media file " + SoundPath() + "nothere.wav not found")),
                  c.ErrorShown)
            << c.Media;
        EXPECT_EQ(s.H.Shown("#chan").size(), c.RequestShown ? 1u : 0u) << c.Media;
    }
}

TEST(SoundRequests, NothingHappensWhenSoundsAreOffBusyOrRefusedByAnEvent)
{
    // With sounds disabled neither request reaches the player, the hook or any window, even with
    // ShowErrors on.
    TSoundSession off("Enabled=0\nShowErrors=1\n");
    off.Request("ding.wav hi");
    off.Request("nothere.wav hi");
    EXPECT_TRUE(off.Player.Played.empty());
    EXPECT_TRUE(off.Events.empty());
    EXPECT_TRUE(off.H.Shown("#chan").empty());
    EXPECT_TRUE(off.H.Shown("").empty());

    // IgnoreIfPlaying drops the request while the player reports Playing; the same request plays
    // once it reports Stopped.
    TSoundSession busy("IgnoreIfPlaying=1\n");
    busy.Player.Now = TSoundPlayer::TState::Playing;
    busy.Request("ding.wav hi");
    EXPECT_TRUE(busy.Player.Played.empty());
    EXPECT_TRUE(busy.H.Shown("#chan").empty());
    busy.Player.Now = TSoundPlayer::TState::Stopped;
    busy.Request("ding.wav hi");
    EXPECT_EQ(busy.Player.Played.size(), 1u);

    // A hook that returns false stops both playing and showing.
    TSoundSession refused;
    refused.EventsAnswer = false;
    refused.Request("ding.wav hi");
    EXPECT_TRUE(refused.Player.Played.empty());
    EXPECT_TRUE(refused.H.Shown("#chan").empty());
}

TEST(SoundRequests, TheClosestMatchPlaysOnlyWhenOneSoundsAlike)
{
    TSoundSession s("UseSoundex=1\nShowErrors=1\n");
    // Robert.wav has no exact file, so UseSoundex plays the phonetic match sub/Rupert.wav and
    // fires ON SOUND.
    s.Request("Robert.wav hi");
    EXPECT_EQ(s.Player.Played, std::vector<std::string>{s.InSounds("sub/Rupert.wav")});
    EXPECT_EQ(s.Events, std::vector<std::string>{"ON SOUND|Robert.wav hi|#chan|zed"});
    // Nothing alike is a missing file, not a sound that fails to play.
    s.Events.clear();
    s.Request("zzz.mid hi");
    // The count stays at one because zzz.mid matched nothing and the player was not called again.
    EXPECT_EQ(s.Player.Played.size(), 1u);
    EXPECT_EQ(s.Events, std::vector<std::string>{"ON NOSOUND|zzz.mid hi|#chan|zed"});
    EXPECT_TRUE(s.H.ExpectShown("", 13, clError, "Media file " + SoundPath() + "zzz.mid not found"));
}

TEST(SoundRequests, APlayerFailureIsShownOrHandsOnlyMediaFilesToTheDesktop)
{
    TScriptedPlatform platform;
    TSoundSession shown("ShowErrors=1\n");
    // The player fails every play; with ShowErrors the reason is shown after a Media player
    // prefix.
    shown.Player.FailWith = "no decoder";
    shown.Request("ding.wav hi");
    EXPECT_TRUE(shown.H.ExpectShown("", 13, clError, "Media player: no decoder"));

    TSoundSession quiet;
    quiet.Player.FailWith = "no decoder";
    quiet.Request("ding.wav hi");
    EXPECT_TRUE(quiet.H.Shown("").empty());
    // Without ShowErrors the failure is silent, but the request line still appears in #chan.
    EXPECT_TRUE(quiet.H.ExpectShown("#chan", 15, clMedia, "zed hi"));

    // With "UseMediaTypes" a sound the player cannot play goes to the desktop's player; a
    // script dressed up in the sound folder never goes anywhere.
    TSoundSession handed("UseMediaTypes=1\nShowErrors=1\n");
    handed.Player.FailWith = "unsupported";
    handed.Player.Unsupported = true;
    handed.Sound("tune.mid");
    // A script file placed in the sound folder must be neither opened nor started.
    handed.H.Home.Write("Sounds/run.bin", "#!/bin/sh\nrm -rf ~\n");
    handed.Request("tune.mid hi");
    handed.Request("run.bin hi");
    // Only tune.mid goes to the desktop, and the player's error is still shown.
    EXPECT_EQ(platform.Opened, std::vector<std::string>{handed.InSounds("tune.mid")});
    EXPECT_TRUE(platform.Started.empty());
    EXPECT_TRUE(handed.H.ExpectShown("", 13, clError, "Media player: unsupported"));
}

TEST(SoundRequests, OwnSoundsSentByScriptsShowAndPlayQuietly)
{
    TSoundSession s("ShowEvents=1\n");
    // The trailing \x01 is stripped and only the first space splits file from message, so the
    // message keeps its extra leading space.
    PlayOwnSound(s.H.Server, "#chan", "ding.wav  look here\x01");
    PlayOwnSound(s.H.Server, "#chan", "ding.wav");
    // #nowhere is not joined, so this call plays and shows nothing: three calls give two played
    // entries.
    PlayOwnSound(s.H.Server, "#nowhere", "ding.wav hi");
    EXPECT_EQ(s.Player.Played, (std::vector<std::string>{s.InSounds("ding.wav"), s.InSounds("ding.wav")}));
    // Own sounds fire no ON SOUND events.
    EXPECT_TRUE(s.Events.empty());
    const auto texts = s.H.ShownTexts("#chan");
    EXPECT_EQ(texts, (std::vector<std::string>{"me  look here", "me ding.wav"}));

    TSoundSession busy("IgnoreIfPlaying=1\n");
    // Paused counts as busy for IgnoreIfPlaying as well.
    busy.Player.Now = TSoundPlayer::TState::Paused;
    PlayOwnSound(busy.H.Server, "#chan", "ding.wav hi");
    EXPECT_TRUE(busy.Player.Played.empty());
    EXPECT_TRUE(busy.H.Shown("#chan").empty());
}

TEST(SoundRequests, PlayMediaPlaysQuietlyAndStops)
{
    TSoundSession s("ShowErrors=1\n");
    // Runs with an empty window name; it plays from the sound folder and fires no events.
    s.H.Server->Interpreter->ExecuteLine("", "/playmedia ding.wav", false);
    EXPECT_EQ(s.Player.Played, std::vector<std::string>{s.InSounds("ding.wav")});
    const int stops = s.Player.Stops;
    // -s stops the player exactly once.
    s.H.Server->Interpreter->ExecuteLine("", "/playmedia -s", false);
    EXPECT_EQ(s.Player.Stops, stops + 1);
    s.H.Server->Interpreter->ExecuteLine("", "/playmedia nothere.wav", false);
    // A file that is not there is not played and fires no ON NOSOUND.
    EXPECT_EQ(s.Player.Played.size(), 2u);
    EXPECT_TRUE(s.Events.empty());
}
