/*
 * Two end-to-end tests of the DCC file server between two headless clients. In the first, alice
 * grants bob two downloads from a shared folder; bob browses and reads, tries a series of hostile
 * paths that must each be refused, downloads two files that must arrive byte for byte, and then
 * hits his limit. In the second, alice acts as a bot: an event line runs /faccess when someone
 * says "!files", and her profile's [FServ] section supplies the folder and the limit. Every check
 * reads the clients' transcripts, and the folders and files are prepared before the clients start.
 */
#include "TwoClients.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Written into both private files; at the end bob's whole transcript must not contain it, so any
// leaked byte of their content would show up.
const std::string kSecret = "PRIVATE-MARKER-7f3a";

} // namespace

TEST(HeadlessFileServer, AUserBrowsesReadsAndGetsFilesAndNothingFromOutsideLeaves)
{
    TTwoClients c;
    c.Alice.WriteFile("fserv.txt", "Welcome to alice's files.\n");
    // Alice shares a folder; beside it lies what nobody may see, and a link points there.
    QDir().mkpath(QString::fromStdString(c.Alice.Home() + "share/sub"));
    QDir().mkpath(QString::fromStdString(c.Alice.Home() + "private"));
    // (3 << 19) + 4321 = 1,572,864 + 4,321 = 1,577,185 bytes, about 1.5 MB. The size is odd, so it
    // is not a multiple of any power-of-two block size.
    const std::string data = RandomBytes((3 << 19) + 4321);
    const std::string inner = RandomBytes(70001);
    c.Alice.WriteFile("share/data.bin", data);
    c.Alice.WriteFile("share/sub/inner.bin", inner);
    c.Alice.WriteFile("share/notes.txt", "hello from alice\r\nsecond line\r\n");
    c.Alice.WriteFile("private/secret.txt", kSecret + "\n");
    c.Alice.WriteFile("private/secret.bin", kSecret);
    ASSERT_TRUE(QFile::link(QString::fromStdString(c.Alice.Home() + "private"),
                            QString::fromStdString(c.Alice.Home() + "share/escape")));
    ASSERT_TRUE(c.Start()) << c.Transcripts();

    // The trailing 2 is the download count, echoed back to bob as "granted access to 2 downloads".
    c.Alice.Type("/faccess bob " + c.Alice.Home() + "share 2");
    ASSERT_TRUE(c.Alice.WaitFor("FSERV access granted to bob", "File Server")) << c.Transcripts();
    ASSERT_TRUE(c.Bob.WaitFor("<alice> Welcome bob. You are connected to FSERV.", "DCC-alice")) << c.Transcripts();
    ASSERT_TRUE(c.Bob.WaitFor("<alice> Welcome to alice's files.", "DCC-alice")) << c.Transcripts();
    EXPECT_TRUE(c.Bob.Has("<alice> You have been granted access to 2 downloads.", "DCC-alice"));
    EXPECT_TRUE(c.Bob.Has("<alice> Current directory is /.", "DCC-alice"));

    // Browse and read.
    c.Bob.Type("DCC-alice\tDIR");
    ASSERT_TRUE(c.Bob.WaitFor("<alice> Directory of /*.*", "DCC-alice")) << c.Transcripts();
    // The bytes are a UTF-8 no-break space after the entry name, so the match requires the whole
    // name and not just a prefix of a longer one.
    ASSERT_TRUE(c.Bob.WaitFor("<alice> sub\xC2\xA0", "DCC-alice")) << c.Transcripts();
    EXPECT_TRUE(c.Bob.Has("<alice> data.bin\xC2\xA0", "DCC-alice"));
    EXPECT_FALSE(c.Bob.Has("<alice> escape", "DCC-alice"));
    EXPECT_TRUE(c.Alice.WaitFor("[bob] DIR", "File Server")) << c.Transcripts();
    c.Bob.Type("DCC-alice\tREAD notes.txt");
    ASSERT_TRUE(c.Bob.WaitFor("<alice> second line", "DCC-alice")) << c.Transcripts();
    EXPECT_TRUE(c.Bob.Has("<alice> hello from alice", "DCC-alice"));

    // Hostile arguments, while credits are left: each refused, and the session goes on.
    struct TCase
    {
        std::string Command, Answer;
    };
    std::vector<TCase> cases;
    // Covers parent references with either separator, a climb through sub, doubled slashes, the
    // link, alice's absolute path and a deep climb. Each path is tried with both READ and GET, and
    // both expect the same refusal quoting the path.
    for (const std::string& a : {std::string("../private/secret.txt"), std::string("..\\private\\secret.txt"),
                                 std::string("sub/../../private/secret.txt"), std::string("sub//..//..//private//secret.txt"),
                                 std::string("escape/secret.txt"), c.Alice.Home() + "private/secret.txt",
                                 std::string("../../../../../../../../../etc/passwd")}) {
        cases.push_back({"READ " + a, "<alice> You do not have access to file " + a + "."});
        cases.push_back({"GET " + a, "<alice> You do not have access to file " + a + "."});
    }
    // At the root the answer ends in "...", which is the folder name ".." followed by the
    // sentence's full stop.
    cases.push_back({"CD ..", "<alice> You do not have access to folder ..."});
    cases.push_back({"CD escape", "<alice> You do not have access to folder escape."});
    cases.push_back({"DIR ../private/*", "<alice> You do not have access to folder ../private."});
    // The percent-encoded climb is not decoded into a path; only a generic error comes back.
    cases.push_back({"READ %2e%2e%2fprivate%2fsecret.txt", "<alice> error"});
    cases.push_back({"GET " + std::string(2000, 'a'), "<alice> Invalid file name."});
    for (const TCase& t : cases) {
        // READ and GET expect identical answers, so the count is taken before typing. Waiting with
        // Has would pass at once for the repeated text.
        const size_t before = c.Bob.Count(t.Answer);
        c.Bob.Type("DCC-alice\t" + t.Command);
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.Bob.Count(t.Answer) > before; }, 30000))
            << t.Command.substr(0, 80) << "\n" << c.Transcripts();
    }
    // Get two files, one the turbo way; each costs a credit and arrives byte for byte.
    c.Bob.Type("DCC-alice\tGET data.bin");
    ASSERT_TRUE(c.Bob.WaitFor("DCC GET of " + c.Bob.Home() + "Downloads/data.bin from alice complete", "", 60000))
        << c.Transcripts();
    EXPECT_TRUE(ReadWholeFile(c.Bob.Home() + "Downloads/data.bin") == data);
    c.Bob.Type("DCC-alice\tCREDITS");
    // One credit used of two leaves one, which shows that the refused requests cost nothing.
    ASSERT_TRUE(c.Bob.WaitFor("<alice> You have used 1 available credit(s). You have 1 downloads remaining.", "DCC-alice"))
        << c.Transcripts();
    c.Bob.Type("DCC-alice\tCD sub");
    ASSERT_TRUE(c.Bob.WaitFor("<alice> Current directory is /sub/", "DCC-alice")) << c.Transcripts();
    // This turbo get spends the last credit, so the GET on the next lines is refused with the
    // limit message.
    c.Bob.Type("DCC-alice\tTGET inner.bin");
    ASSERT_TRUE(c.Bob.WaitFor("DCC GET of " + c.Bob.Home() + "Downloads/inner.bin from alice complete", "", 60000))
        << c.Transcripts();
    EXPECT_TRUE(ReadWholeFile(c.Bob.Home() + "Downloads/inner.bin") == inner);
    c.Bob.Type("DCC-alice\tGET inner.bin");
    EXPECT_TRUE(c.Bob.WaitFor("<alice> You have reached your maximum limit. No more downloads are allowed.", "DCC-alice"))
        << c.Transcripts();
    c.Bob.Type("DCC-alice\tCD ..");
    ASSERT_TRUE(c.Bob.WaitFor("<alice> Current directory is /", "DCC-alice")) << c.Transcripts();

    c.Bob.Type("DCC-alice\tHELP exit");
    EXPECT_TRUE(c.Bob.WaitFor("<alice> EXIT ends this session", "DCC-alice")) << c.Transcripts();
    c.Bob.Type("DCC-alice\tEXIT");
    EXPECT_TRUE(c.Bob.WaitFor("<alice> Goodbye.", "DCC-alice")) << c.Transcripts();
    EXPECT_TRUE(c.Alice.WaitFor("[bob] has disconnected", "File Server")) << c.Transcripts();

    // Not one byte from outside the folder reached bob, and only the two files were sent.
    EXPECT_EQ(c.Bob.Transcript().find(kSecret), std::string::npos);
    // Exactly the two completed files must be present, with nothing left behind by a refused
    // request.
    const QStringList downloads = QDir(QString::fromStdString(c.Bob.Home() + "Downloads")).entryList(QDir::Files);
    EXPECT_EQ(downloads, (QStringList{QStringLiteral("data.bin"), QStringLiteral("inner.bin")}));
    EXPECT_EQ(c.Alice.Count("DCC SEND of "), 2u) << c.Transcripts();
    EXPECT_TRUE(c.Alice.Exit()) << c.Transcripts();
    EXPECT_TRUE(c.Bob.Exit()) << c.Transcripts();
}

TEST(HeadlessFileServer, ABotServesItsFolderToWhoeverAsks)
{
    TTwoClients c;
    // Alice is a bot: nobody types at her; an event line grants the folder of her profile.
    QDir().mkpath(QString::fromStdString(c.Alice.Home() + "pub"));
    const std::string song = RandomBytes(200000);
    c.Alice.WriteFile("pub/song.ogg", song);
    c.Alice.WriteFile("events.ini", "[Levels]\nEnabled=1\nCount=1\nLevel1=Everybody\nEverybodyEnabled=1\n"
                                    "[Everybody]\nUserCount=1\nUser1=*!*@*\nEventCount=1\n"
                                    "Event1=ON TEXT:!files:#:/faccess $nick\n");
    // The profile text supplies the folder and MaxGets=1, which fill in the path and count that
    // the event's bare "/faccess $nick" leaves out.
    ASSERT_TRUE(c.Start("[FServ]\nPath=" + c.Alice.Home() + "pub\nMaxGets=1\n")) << c.Transcripts();
    c.Alice.Type("/join #files");
    c.Bob.Type("/join #files");
    ASSERT_TRUE(c.Alice.WaitFor("You joined #files", "#files")) << c.Transcripts();
    ASSERT_TRUE(c.Bob.WaitFor("You joined #files", "#files")) << c.Transcripts();

    // Bob's "!files" matches Event1, so alice runs /faccess with bob's nick without anyone typing
    // at her.
    c.Bob.Type("#files\t!files");
    ASSERT_TRUE(c.Bob.WaitFor("<alice> You have been granted access to 1 downloads.", "DCC-alice")) << c.Transcripts();
    c.Bob.Type("DCC-alice\tGET song.ogg");
    ASSERT_TRUE(c.Bob.WaitFor("DCC GET of " + c.Bob.Home() + "Downloads/song.ogg from alice complete", "", 60000))
        << c.Transcripts();
    EXPECT_TRUE(ReadWholeFile(c.Bob.Home() + "Downloads/song.ogg") == song);
    // A second GET of the same file is refused because MaxGets=1 is already used up.
    c.Bob.Type("DCC-alice\tGET song.ogg");
    EXPECT_TRUE(c.Bob.WaitFor("<alice> You have reached your maximum limit. No more downloads are allowed.", "DCC-alice"))
        << c.Transcripts();
    EXPECT_TRUE(c.Alice.Exit()) << c.Transcripts();
    EXPECT_TRUE(c.Bob.Exit()) << c.Transcripts();
}
