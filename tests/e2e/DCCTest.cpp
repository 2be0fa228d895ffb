#include "HeadlessClient.h"
#include "support/NgircdServer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

std::string RandomBytes(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; i += 4) {
        const quint32 v = QRandomGenerator::global()->generate();
        for (size_t j = 0; j < 4 && i + j < n; ++j)
            bytes[i + j] = static_cast<char>(v >> (8 * j));
    }
    return bytes;
}

std::string ReadFile(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

// Two real clients on one real server, announcing 127.0.0.1 for DCC; the receiver takes
// offers and chats without asking.
struct TTwoClients
{
    TNgircdServer Server;
    THeadlessClient Alice;
    THeadlessClient Bob;

    bool Start()
    {
        if (!Server.Start())
            return false;
        const std::string common = "[DCC]\nLookupMethod=2\nIP=127.0.0.1\nAutoAcceptFile=1\nAutoAcceptChat=1\n";
        Alice.WriteFile("default.npf", "[Main]\nNick1=alice\nNick2=alice_\n" + common);
        Bob.WriteFile("default.npf", "[Main]\nNick1=bob\nNick2=bob_\n" + common);
        const std::string launch = "SERVER=" + Server.Host() + "\nPORT=" + std::to_string(Server.Port()) + "\n";
        Alice.WriteFile("go.nil", launch);
        Bob.WriteFile("go.nil", launch);
        return Alice.Start({Alice.Home() + "go.nil"}) && Bob.Start({Bob.Home() + "go.nil"}) &&
               Alice.WaitFor("You are now logged on as alice") && Bob.WaitFor("You are now logged on as bob");
    }
    std::string Transcripts() const { return "alice:\n" + Alice.Transcript() + "\nbob:\n" + Bob.Transcript(); }
};

} // namespace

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
        EXPECT_TRUE(ReadFile(c.Bob.Home() + "Downloads/" + name) == data) << kind;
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
    EXPECT_TRUE(ReadFile(c.Bob.Home() + "Downloads/resume.bin") == data);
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
