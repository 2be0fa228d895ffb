#include "TwoClients.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(HeadlessDCC, SendAndTurboSendArriveByteForByte)
{
    TTwoClients c;
    ASSERT_TRUE(c.Start()) << c.Transcripts();
    for (const std::string kind : {"send", "tsend"}) {
        const std::string name = kind + " file.bin";
        const std::string data = RandomBytes((3 << 20) + 12345);
        c.Alice.WriteFile(name, data);
        c.Alice.Type("/dcc " + kind + " bob " + c.Alice.Home() + name);
        ASSERT_TRUE(c.Alice.WaitFor("DCC SEND of " + c.Alice.Home() + name + " to bob complete", "", 60000))
            << c.Transcripts();
        ASSERT_TRUE(c.Bob.WaitFor("DCC SEND of " + c.Bob.Home() + "Downloads/" + name + " to alice complete", "", 60000))
            << c.Transcripts();
        EXPECT_TRUE(ReadWholeFile(c.Bob.Home() + "Downloads/" + name) == data) << kind;
    }
    EXPECT_TRUE(c.Alice.Exit()) << c.Transcripts();
    EXPECT_TRUE(c.Bob.Exit()) << c.Transcripts();
}

TEST(HeadlessDCC, AnInterruptedDownloadIsResumed)
{
    TTwoClients c;
    // What an interrupted transfer leaves: the first part of the file in the download folder.
    const std::string data = RandomBytes((2 << 20) + 777);
    QDir().mkpath(QString::fromStdString(c.Bob.Home() + "Downloads"));
    c.Bob.WriteFile("Downloads/resume.bin", data.substr(0, 700000));
    ASSERT_TRUE(c.Start()) << c.Transcripts();
    c.Alice.WriteFile("resume.bin", data);
    c.Alice.Type("/dcc send bob " + c.Alice.Home() + "resume.bin");
    ASSERT_TRUE(c.Bob.WaitFor("DCC SEND of " + c.Bob.Home() + "Downloads/resume.bin to alice complete", "", 60000))
        << c.Transcripts();
    EXPECT_TRUE(ReadWholeFile(c.Bob.Home() + "Downloads/resume.bin") == data);
    // Continued in place, not saved again under another name.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(c.Bob.Home() + "Downloads/resume (2).bin")));
    EXPECT_TRUE(c.Alice.WaitFor("to bob complete")) << c.Transcripts();
    EXPECT_TRUE(c.Alice.Exit()) << c.Transcripts();
    EXPECT_TRUE(c.Bob.Exit()) << c.Transcripts();
}

TEST(HeadlessDCC, ChatGoesBothWays)
{
    TTwoClients c;
    ASSERT_TRUE(c.Start()) << c.Transcripts();
    c.Alice.Type("/dcc chat bob");
    ASSERT_TRUE(c.Alice.WaitFor("Waiting for DCC Chat...", "DCC-bob")) << c.Transcripts();
    ASSERT_TRUE(c.Bob.WaitFor("DCC Chat established with alice", "DCC-alice")) << c.Transcripts();
    ASSERT_TRUE(c.Alice.WaitFor("DCC Chat established with bob (127.0.0.1)", "DCC-bob")) << c.Transcripts();
    c.Alice.Type("DCC-bob\thello bob, caf\xC3\xA9");
    EXPECT_TRUE(c.Bob.WaitFor("<alice> hello bob, caf\xC3\xA9", "DCC-alice")) << c.Transcripts();
    c.Bob.Type("DCC-alice\thi alice");
    EXPECT_TRUE(c.Alice.WaitFor("<bob> hi alice", "DCC-bob")) << c.Transcripts();
    c.Bob.Type("DCC-alice\t/me waves");
    EXPECT_TRUE(c.Alice.WaitFor("bob waves", "DCC-bob")) << c.Transcripts();
    EXPECT_TRUE(c.Bob.Exit()) << c.Transcripts();
    EXPECT_TRUE(c.Alice.WaitFor("DCC Session terminated", "DCC-bob")) << c.Transcripts();
    EXPECT_TRUE(c.Alice.Exit()) << c.Transcripts();
}
