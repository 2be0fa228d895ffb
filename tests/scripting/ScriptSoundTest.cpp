/*
 * Runs a script whose Say sends a CTCP SOUND request to a channel, then checks three things: the
 * PRIVMSG goes out, the channel shows the action text, and the local player plays the file from
 * the sounds folder. A silent player is installed process-wide before the session starts and
 * removed at the end.
 */
#include "commands/Interpreter.h"
#include "platform/SoundPlayer.h"
#include "session/ServerForm.h"
#include "settings/DataFolders.h"
#include "support/SessionHarness.h"

#include <gtest/gtest.h>

TEST(ScriptSound, ASoundSentWithSayIsShownAndPlayedHere)
{
    TSilentSoundPlayer player;
    SetSoundPlayer(&player);
    TSessionHarness h("[Flood]\nInterval=1\n");
    h.LogIn();
    h.Recv(":me!u@h JOIN #room");
    h.Home.Write("Sounds/ding.wav", "RIFF");
    h.Home.Write("Scripts/ding.ops", "begin\n  Say('#room', Chr(1) + 'SOUND ding.wav ring ring' + Chr(1));\nend.\n");
    h.Server->Interpreter->ExecuteLine("", "/runscript ding", true);
    EXPECT_TRUE(h.WaitSent("PRIVMSG #room :\x01SOUND ding.wav ring ring\x01"));
    EXPECT_TRUE(h.ExpectShown("#room", 15, clMedia, "me ring ring"));
    EXPECT_EQ(player.Played, std::vector<std::string>{SoundPath() + "ding.wav"});
    SetSoundPlayer(nullptr);
}
