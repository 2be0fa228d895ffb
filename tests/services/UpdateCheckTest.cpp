/*
 * Tests the update check against a local HTTP stub. It covers version parsing, comparing a served
 * LatestVersion with RunningVersion, fetching notes from a second URL, and writing and reading the
 * version file. THttpStub answers each path with a canned reply. Check runs one TUpdateCheck and
 * collects the UpdateAvailable arguments once Finished fires.
 */
#include "services/UpdateCheck.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "support/TempHome.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace {

// A small HTTP server: each path answers with a fixed status and body; a path without an
// answer gets 404. Good enough for one GET per connection.
class THttpStub : public QObject
{
public:
    THttpStub()
    {
        // Port 0 picks a free local port, which Url reads back.
        FServer.listen(QHostAddress::LocalHost, 0);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = FServer.nextPendingConnection()) {
                // Parenting each client to the stub frees the sockets together with the stub.
                client->setParent(this);
                connect(client, &QTcpSocket::readyRead, client, [this, client] { Serve(client); });
            }
        });
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(FServer.serverPort()) + path;
    }
    void Answer(const std::string& path, int status, const std::string& body) { FAnswers[path] = {status, body}; }

private:
    // Buffers input until the blank line that ends the headers, then takes the path between the
    // first two spaces of the request line, so "GET /newer HTTP/1.1" gives "/newer".
    void Serve(QTcpSocket* client)
    {
        FRequest += client->readAll().toStdString();
        if (FRequest.find("\r\n\r\n") == std::string::npos)
            return;
        const size_t start = FRequest.find(' ') + 1;
        const std::string path = FRequest.substr(start, FRequest.find(' ', start) - start);
        FRequest.clear();
        auto it = FAnswers.find(path);
        const int status = it == FAnswers.end() ? 404 : it->second.first;
        const std::string body = it == FAnswers.end() ? "not here" : it->second.second;
        // The reason text is "OK" only for 200 and "Error" for any other status; Content-Length is
        // the body's byte count.
        const std::string reply = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                                  "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body;
        client->write(reply.data(), qint64(reply.size()));
        // disconnectFromHost sends the written reply before closing.
        client->disconnectFromHost();
    }

    QTcpServer FServer;
    std::string FRequest;
    std::map<std::string, std::pair<int, std::string>> FAnswers;
};

struct TCheckResult
{
    bool Offered = false;
    std::string Notes, Url;
};

TCheckResult Check(THttpStub& http, const std::string& path, TVersion running = {1, 2, 3, 40})
{
    TUpdateCheck check;
    check.RunningVersion = running;
    // The spies are attached before Run so that signals emitted during the run are caught.
    QSignalSpy offered(&check, &TUpdateCheck::UpdateAvailable);
    QSignalSpy finished(&check, &TUpdateCheck::Finished);
    check.Run(http.Url(path));
    // Every outcome, success or failure, must emit Finished; otherwise this wait runs out after 60
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 60000));
    TCheckResult r;
    r.Offered = offered.count() > 0;
    if (r.Offered) {
        // Argument 0 of UpdateAvailable carries the notes and argument 1 the download URL.
        r.Notes = offered.first().at(0).toString().toStdString();
        r.Url = offered.first().at(1).toString().toStdString();
    }
    return r;
}

} // namespace

// Missing parts become zero and parts beyond the fourth are dropped. An empty, non-numeric,
// signed, prefixed or too-large part makes the whole text invalid.
TEST(UpdateCheck, VersionTextsParseIntoFourNumbers)
{
    EXPECT_EQ(ParseVersion("1.2.3.4")->Text(), "1.2.3.4");
    EXPECT_EQ(ParseVersion("2.5")->Text(), "2.5.0.0");
    EXPECT_EQ(ParseVersion("7")->Text(), "7.0.0.0");
    EXPECT_EQ(ParseVersion("1.2.3.4.5")->Text(), "1.2.3.4");
    for (const char* bad : {"", "1..2", "1.x.3.4", "1.2.3.", "-1.2", "v1.2", "99999999999.1"})
        EXPECT_FALSE(ParseVersion(bad)) << bad;
}

// Keys match regardless of case, and both CRLF and LF line ends work. Only a greater version is
// offered. A broken version, a non-text body, a non-200 status (even one carrying a newer version)
// and an unknown path answered with 404 all offer nothing.
TEST(UpdateCheck, OffersOnlyANewerVersionAndStaysSilentOnEveryFailure)
{
    THttpStub http;
    http.Answer("/newer", 200, "LatestVersion=1.2.3.41\r\nUpdateURL=http://example.org/get\r\nNewVersionInfo=Faster and safer\r\n");
    http.Answer("/newer-major", 200, "latestversion=2.0.0.1\nupdateurl=http://example.org/get2\nNewVersionInfo=Big one\n");
    http.Answer("/same", 200, "LatestVersion=1.2.3.40\r\nNewVersionInfo=x\r\n");
    http.Answer("/older", 200, "LatestVersion=1.1.9.99\r\nNewVersionInfo=old\r\n");
    http.Answer("/broken", 200, "LatestVersion=1.2.three.41\r\nNewVersionInfo=x\r\n");
    http.Answer("/garbage", 200, std::string("\x89PNG\r\n\x1a\n\0\0", 10));
    http.Answer("/error", 500, "LatestVersion=9.9.9.9\r\nNewVersionInfo=x\r\n");
    http.Answer("/moved", 301, "");

    const TCheckResult newer = Check(http, "/newer");
    EXPECT_TRUE(newer.Offered);
    EXPECT_EQ(newer.Notes, "Faster and safer");
    EXPECT_EQ(newer.Url, "http://example.org/get");
    const TCheckResult major = Check(http, "/newer-major");
    EXPECT_TRUE(major.Offered);
    EXPECT_EQ(major.Notes, "Big one");
    for (const char* path : {"/same", "/older", "/broken", "/garbage", "/error", "/missing"})
        EXPECT_FALSE(Check(http, path).Offered) << path;
}

TEST(UpdateCheck, AnOlderVersionWithAGreaterBuildNumberIsNoUpdate)
{
    THttpStub http;
    http.Answer("/older", 200, "LatestVersion=1.0.0.900\r\nNewVersionInfo=old\r\n");
    EXPECT_FALSE(Check(http, "/older").Offered);
}

// A blank NewVersionInfo gives way to the page at NewVersionInfoURL. If that page cannot be
// fetched (404 here), the update is still offered and the notes carry the error.
TEST(UpdateCheck, NotesComeFromTheirPageOrSayWhyTheyCouldNot)
{
    THttpStub http;
    http.Answer("/notes.txt", 200, "Line one\nLine two");
    http.Answer("/paged", 200, "LatestVersion=1.2.3.41\r\nNewVersionInfo=  \r\nNewVersionInfoURL=" +
                                   http.Url("/notes.txt") + "\r\n");
    const std::string gone = http.Url("/gone.txt");
    http.Answer("/unreachable", 200, "LatestVersion=1.2.3.41\r\nNewVersionInfoURL=" + gone + "\r\n");

    EXPECT_EQ(Check(http, "/paged").Notes, "Line one\nLine two");
    const TCheckResult failed = Check(http, "/unreachable");
    EXPECT_TRUE(failed.Offered);
    EXPECT_EQ(failed.Notes.rfind("Cannot get the information page for the new version at URL \"" + gone +
                                     "\".\r\nException ContentNotFoundError: \"",
                                 0),
              0u)
        << failed.Notes;
}

// The running program's version is written together with the URL. Notes that are only whitespace
// are left out in favour of the notes URL; otherwise the notes are written and the URL is not.
// ReadVersionFile returns the keys in lower case.
TEST(UpdateCheck, SavedVersionInfoIsReadBackAndAWriteFailureIsReported)
{
    TTempHome home;
    const std::string file = home.File("version.txt");
    ASSERT_TRUE(SaveVersionInfo(file, "http://example.org/get", "Notes here", "http://example.org/n"));
    auto values = ReadVersionFile(home.Read("version.txt"));
    EXPECT_EQ(values["latestversion"], ProgramVersion().Text());
    EXPECT_EQ(values["updateurl"], "http://example.org/get");
    EXPECT_EQ(values["newversioninfo"], "Notes here");
    EXPECT_EQ(values.count("newversioninfourl"), 0u);

    ASSERT_TRUE(SaveVersionInfo(file, "u", " ", "http://example.org/n"));
    values = ReadVersionFile(home.Read("version.txt"));
    EXPECT_EQ(values["newversioninfourl"], "http://example.org/n");
    EXPECT_EQ(values.count("newversioninfo"), 0u);

    std::string error;
    // A failed write returns false and puts the path into the optional error text.
    EXPECT_FALSE(SaveVersionInfo(home.File("no/such/folder/v.txt"), "u", "n", "", &error));
    EXPECT_NE(error.find("no/such/folder/v.txt"), std::string::npos);
}

TEST(UpdateCheck, DontShowAgainTurnsTheCheckOff)
{
    TTempHome home;
    DisableAutoUpdate();
    // The default "1" makes a missing key fail this check, so it passes only if "0" was actually
    // written.
    EXPECT_EQ(IniRead(MainIni(), "Main", "AutoUpdate", "1"), "0");
}
