/*
 * End-to-end tests of the file server. A /faccess command in a logged-in server window grants a
 * nick a folder and a number of downloads, opens the File Server window and a listener, and offers
 * a DCC chat. A plain TCP socket then plays the remote user, typing commands and reading the
 * answers line by line. TFileServerFixture ties together the harness, a temporary served tree and
 * this peer, and learns the listening port by scanning the window's output. The tests cover the
 * command set, refusal of paths that lead out, limits on long lines and files, idle timeouts, the
 * window's user list and typing, and which folders may be shared.
 */
#include "ShownLines.h"
#include "app/MainForm.h"
#include "commands/Interpreter.h"
#include "dcc/DCCManager.h"
#include "dcc/FileServerForm.h"
#include "dcc/FileServerPaths.h"
#include "dcc/FileServerSession.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/Ini.h"
#include "support/SessionHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The content of the private files. The peer's full transcript must never contain it.
const std::string kSecret = "TOP-SECRET-BYTES";

// The remote user's end of the file server's DCC chat: types lines, collects what comes.
struct TPeer
{
    QTcpSocket Socket;
    // Bytes already read that do not yet end in a newline; they wait here until the rest of the
    // line arrives.
    QByteArray Received;
    std::vector<std::string> Lines;

    // Connects to the loopback address, where the listener is, and waits up to 20 seconds.
    bool Connect(int port)
    {
        Socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        return Socket.waitForConnected(20000);
    }
    void Type(const std::string& line) { Socket.write(QByteArray::fromStdString(line + "\r\n")); }
    // Moves each complete line from Received into Lines and AllBytes and drops a trailing carriage
    // return, so CRLF and bare LF endings give the same line.
    void Collect()
    {
        Received += Socket.readAll();
        qsizetype lf;
        while ((lf = Received.indexOf('\n')) >= 0) {
            std::string line = Received.left(lf).toStdString();
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            Lines.push_back(line);
            AllBytes += line + "\n";
            Received.remove(0, lf + 1);
        }
    }
    // Collect runs inside the poll because qWaitFor processes events between checks. A line
    // already sitting in Lines satisfies the wait at once.
    bool WaitFor(const std::string& line)
    {
        return QTest::qWaitFor(
            [&] {
                Collect();
                return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
            },
            20000);
    }
    // Types a command and returns the lines up to (and with) the one expected last.
    std::vector<std::string> Ask(const std::string& command, const std::string& last)
    {
        // Pending input is drained before Lines is cleared, so answers to earlier commands cannot
        // be taken as answers to this one.
        Collect();
        Lines.clear();
        Type(command);
        if (!WaitFor(last))
            return {"<no \"" + last + "\" after " + command + "; got " + std::to_string(Lines.size()) + " lines>"};
        return Lines;
    }
    bool WaitClosed()
    {
        return QTest::qWaitFor(
            [&] {
                Collect();
                return Socket.state() == QAbstractSocket::UnconnectedState;
            },
            20000);
    }
    // Every line received, never cleared, so a test can search the whole session for kSecret.
    std::string AllBytes;
};

// A granted folder with text, binary and hidden-away files, and a secret beside it.
struct TServed
{
    QTemporaryDir Dir;
    std::string Root, Base;
    TServed()
    {
        // Canonical so that it compares equal to the base folder the server resolves.
        Root = QDir(Dir.path()).canonicalPath().toStdString() + "/";
        Base = Root + "share/";
        QDir().mkpath(QString::fromStdString(Base + "sub"));
        QDir().mkpath(QString::fromStdString(Root + "private"));
        Write("private/secret.txt", kSecret + "\n");
        Write("private/secret.bin", kSecret);
        // notes.TXT mixes CRLF and LF endings, and build.log has an extension that READ refuses.
        Write("share/notes.TXT", "first line\r\nsecond line\n");
        Write("share/build.log", "not for reading\n");
        Write("share/data.bin", std::string("\x00\x01\x02", 3));
        Write("share/sub/inner.txt", "inner\n");
        // link.txt and private-link sit inside share but lead into private, so they must be
        // refused.
        QFile::link(QString::fromStdString(Root + "private/secret.txt"), QString::fromStdString(Base + "link.txt"));
        QFile::link(QString::fromStdString(Root + "private"), QString::fromStdString(Base + "private-link"));
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        QFile f(QString::fromStdString(Root + name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes.data(), qint64(bytes.size()));
    }
};

// A logged-in server window that grants bob access, and bob connected to it.
struct TFileServerFixture
{
    // LogIn runs in the body, after every member, including the served tree and the peer, has been
    // built.
    explicit TFileServerFixture(const std::string& profile = "") : H(profile) { H.LogIn(); }

    TSessionHarness H;
    TServed Files;
    TPeer Bob;
    // Null until the first grant opens the window; Grant looks it up again on every call.
    TFileServerForm* Form = nullptr;

    // Runs /faccess and returns the port from the first Listening on port line printed after the
    // call. It returns 0 when there is no window or no such line. The output count taken
    // beforehand skips lines left by earlier grants, and stoi reads the digits after the
    // 18-character prefix.
    int Grant(const std::string& arguments)
    {
        const size_t before = Form ? Form->Output.StoredCount() : 0;
        H.Server->Interpreter->ExecuteLine("", "/faccess " + arguments, false);
        Form = TFileServerForm::Find(H.Main.get());
        if (!Form)
            return 0;
        for (size_t i = before; i < Form->Output.StoredCount(); ++i) {
            const std::string text(Form->Output.Stored(i).Text());
            if (text.rfind("Listening on port ", 0) == 0)
                return std::stoi(text.substr(18));
        }
        return 0;
    }
    // Succeeds only once the peer has received the welcome up to its current-directory line.
    bool GrantAndConnect(const std::string& arguments)
    {
        const int port = Grant(arguments);
        return port > 0 && Bob.Connect(port) && Bob.WaitFor("Current directory is /.");
    }
    // The session in the first user row, or null when there is no window yet.
    TFileServerSession* Session() const { return Form ? Form->Users.At(0) : nullptr; }
};

} // namespace

TEST(FileServer, AGrantOffersAChatAndTheSessionAnswersEveryCommand)
{
    TFileServerFixture f;
    // fserv.txt in the program folder is sent as the welcome text, after a line holding only -.
    f.H.Home.Write("fserv.txt", "Be nice.\nNo flooding.\n");
    const int port = f.Grant("bob " + f.Files.Base + " 2");
    ASSERT_GT(port, 0);
    EXPECT_TRUE(Shows(f.Form, 5, clNotice, "FSERV access granted to bob"));
    EXPECT_EQ(f.Form->Caption(), "File Server");
    EXPECT_GE(f.H.Main->TabIndex(f.Form), 0);
    // The chat offer carries the local address as a number, followed by the listening port.
    EXPECT_TRUE(f.H.WaitSent("PRIVMSG bob :\x01" "DCC CHAT chat " + std::to_string(f.H.Server->FSock->LocalIPNumber()) +
                             " " + std::to_string(port) + "\x01"));

    ASSERT_TRUE(f.Bob.Connect(port));
    ASSERT_TRUE(f.Bob.WaitFor("No flooding."));
    EXPECT_EQ(f.Bob.Lines, (std::vector<std::string>{"Welcome bob. You are connected to FSERV.",
                                                      "You have been granted access to 2 downloads.",
                                                      "Current directory is /.", "-", "Be nice.",
                                                      "No flooding."}));
    TFileServerSession* session = f.Session();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->Address, "127.0.0.1");
    EXPECT_EQ(session->ServerHost, "irc.test");

    // Command names match in any case, including the name given after HELP.
    EXPECT_EQ(f.Bob.Ask("help", "Available commands are HELP GET TGET READ CD DIR CREDITS EXIT (Use HELP <command> to "
                                "get help on a command)")
                  .size(),
              1u);
    EXPECT_EQ(f.Bob.Ask("HELP get", "GET requests a file to be transferred to you via DCC").size(), 1u);
    EXPECT_EQ(f.Bob.Ask("Help Credits", "CREDITS shows you how many remaining file request credits you have").size(), 1u);
    // Each command the user types is shown in the window as [bob] followed by the text.
    EXPECT_TRUE(WaitShows(f.Form, 5, clStatus, "[bob] help"));
    EXPECT_EQ(f.Bob.Ask("fetch x", "FETCH is not a valid command.").size(), 1u);

    // READ sends the lines of a text file (the extension in any case), nothing else.
    EXPECT_EQ(f.Bob.Ask("READ notes.TXT", "second line"), (std::vector<std::string>{"first line", "second line"}));
    // Every refusal is a single error line. A .log extension, a missing file and a folder all get
    // the same answer.
    EXPECT_EQ(f.Bob.Ask("read build.log", "error"), (std::vector<std::string>{"error"}));
    EXPECT_EQ(f.Bob.Ask("read missing.txt", "error"), (std::vector<std::string>{"error"}));
    EXPECT_EQ(f.Bob.Ask("read sub", "error"), (std::vector<std::string>{"error"}));

    // DIR lists the current folder; CD moves inside and never above the granted folder.
    const std::vector<std::string> listing =
        f.Bob.Ask("DIR\r\nCREDITS", "You have used 0 available credit(s). You have 2 downloads remaining.");
    ASSERT_EQ(listing.size(), 6u);
    EXPECT_EQ(listing[0], "Directory of /*.*");
    // The links that lead out of the folder are not listed.
    const std::vector<std::string> names{"build.log", "data.bin", "notes.TXT", "sub"};
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(listing[i + 1].rfind(names[i] + "\xC2\xA0", 0), 0u) << listing[i + 1];
    EXPECT_EQ(f.Bob.Ask("cd sub", "Current directory is /sub/").size(), 1u);
    EXPECT_EQ(f.Bob.Ask("read inner.txt", "inner").size(), 1u);
    EXPECT_EQ(f.Bob.Ask("cd ..", "Current directory is /").size(), 1u);
    // A second cd .. from the root is refused, and the unchanged current folder is repeated after
    // the refusal.
    EXPECT_EQ(f.Bob.Ask("cd ..", "Current directory is /"),
              (std::vector<std::string>{"You do not have access to folder ...", "Current directory is /"}));
    // A cd into a missing folder answers only with the unchanged current folder.
    EXPECT_EQ(f.Bob.Ask("cd nothing", "Current directory is /").size(), 1u);

    // GET offers the file through /dcc send and spends a credit; TGET the same, turbo.
    EXPECT_EQ(f.Bob.Ask("GET missing.bin", "File /missing.bin does not exist.").size(), 1u);
    f.Bob.Type("GET data.bin");
    // GetsUsed reaches 1 only once the send has started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->GetsUsed == 1; }, 20000));
    EXPECT_TRUE(f.H.WaitSent("PRIVMSG bob :\x01" "DCC SEND data.bin " +
                             std::to_string(f.H.Server->FSock->LocalIPNumber()) + " " +
                             std::to_string(DCCManager().Entries().back()->ListeningPort) + " 3\x01"));
    f.Bob.Type("TGET sub/inner.txt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->GetsUsed == 2; }, 20000));
    // TGET offers with TSEND and sends the name without its folder; inner.txt holds 6 bytes.
    EXPECT_TRUE(f.H.WaitSent("PRIVMSG bob :\x01" "DCC TSEND inner.txt " +
                             std::to_string(f.H.Server->FSock->LocalIPNumber()) + " " +
                             std::to_string(DCCManager().Entries().back()->ListeningPort) + " 6\x01"));
    EXPECT_EQ(f.Bob.Ask("credits", "You have used 2 available credit(s). You have 0 downloads remaining.").size(), 1u);
    const size_t transfers = DCCManager().Entries().size();
    // With both credits spent, GET is refused before any transfer entry is made.
    EXPECT_EQ(f.Bob.Ask("get data.bin", "You have reached your maximum limit. No more downloads are allowed.").size(), 1u);
    EXPECT_EQ(DCCManager().Entries().size(), transfers);

    EXPECT_EQ(f.Bob.Ask("EXIT", "Goodbye.").size(), 1u);
    EXPECT_TRUE(f.Bob.WaitClosed());
    EXPECT_TRUE(WaitShows(f.Form, 5, clNotice, "[bob] has disconnected"));
    // Ending the session also removes bob's row.
    EXPECT_EQ(f.Form->Users.rowCount(), 0);
}

TEST(FileServer, HostileArgumentsAreRefusedAndTheSessionGoesOn)
{
    TFileServerFixture f;
    ASSERT_TRUE(f.GrantAndConnect("bob " + f.Files.Base + " 50"));
    const std::string base = f.Files.Base;
    // The length of 11 keeps the trailing NUL in the string.
    const std::string nul("secret.txt\0", 11);
    struct TCase
    {
        std::string Command, Answer;
    };
    std::vector<TCase> cases;
    // Every command that takes a path gets the same arguments.
    const std::vector<std::string> outside{"../private/secret.txt",
                                           "..\\private\\secret.txt",
                                           "sub/../../private/secret.txt",
                                           "sub//..//..//private//secret.txt",
                                           "../../../../../../../../../../../etc/passwd",
                                           "/etc/passwd",
                                           "\\etc\\passwd",
                                           f.Files.Root + "private/secret.txt",
                                           "C:\\Windows\\win.ini",
                                           "link.txt",
                                           "private-link/secret.txt",
                                           "private-link/secret.bin"};
    for (const std::string& a : outside) {
        cases.push_back({"GET " + a, "You do not have access to file " + a + "."});
        cases.push_back({"TGET " + a, "You do not have access to file " + a + "."});
        cases.push_back({"READ " + a, "You do not have access to file " + a + "."});
    }
    // Each folder is tried with CD, and with DIR plus a wildcard. The refusal names the folder
    // part without the pattern.
    for (const std::string& a : {"..", "../private", "..\\..", "/", "/etc", "private-link", "sub/../.."}) {
        cases.push_back({"CD " + std::string(a), "You do not have access to folder " + std::string(a) + "."});
        cases.push_back({"DIR " + std::string(a) + "/*", "You do not have access to folder " + std::string(a) + "."});
    }
    cases.push_back({"DIR /*", "You do not have access to folder /."});
    cases.push_back({"DIR ../private/*.txt", "You do not have access to folder ../private."});
    cases.push_back({"DIR private-link\\*", "You do not have access to folder private-link."});
    cases.push_back({"GET " + nul, "Invalid file name."});
    cases.push_back({"READ ../private/" + nul, "Invalid file name."});
    cases.push_back({"CD " + std::string("sub\0", 4), "Invalid folder name."});
    cases.push_back({"GET " + std::string(3000, 'a'), "Invalid file name."});
    // Percent-encoded names are taken literally and reported as missing; the argument is shown
    // after a leading slash.
    cases.push_back({"GET %2e%2e%2fprivate%2fsecret.bin", "File /%2e%2e%2fprivate%2fsecret.bin does not exist."});
    cases.push_back({"GET ....//private/secret.bin", "File /....//private/secret.bin does not exist."});
    // READ of a name that does not exist answers only error.
    cases.push_back({"READ %2e%2e/private/secret.txt", "error"});

    const size_t transfers = DCCManager().Entries().size();
    for (const TCase& c : cases) {
        const std::vector<std::string> answer = f.Bob.Ask(c.Command, c.Answer);
        EXPECT_NE(std::find(answer.begin(), answer.end(), c.Answer), answer.end()) << c.Command.substr(0, 80);
        // Only CD adds where it stands.
        EXPECT_LE(answer.size(), 2u) << c.Command.substr(0, 80);
        // No refused command may move the current folder away from the base.
        EXPECT_EQ(f.Session()->CurrentFolder, base) << c.Command.substr(0, 80);
    }
    // Nothing was sent, nothing was counted, no secret byte left, and the session still answers.
    EXPECT_EQ(DCCManager().Entries().size(), transfers);
    EXPECT_EQ(f.Session()->GetsUsed, 0);
    EXPECT_EQ(f.Bob.AllBytes.find(kSecret), std::string::npos);
    EXPECT_TRUE(f.H.ExpectNotSent("PRIVMSG bob :\x01" "DCC SEND"));
    // A valid READ is still served after all the refusals.
    EXPECT_EQ(f.Bob.Ask("READ notes.TXT", "second line").size(), 2u);
}

TEST(FileServer, OverlongLinesAndLongFilesStayBounded)
{
    TFileServerFixture f;
    // A long text file arrives whole and in order, however slowly the peer reads.
    std::string big;
    // 60000 numbered lines make a file of several hundred kilobytes, and every line must arrive in
    // order.
    for (int i = 0; i < 60000; ++i)
        big += "line " + std::to_string(i) + "\n";
    f.Files.Write("share/big.txt", big);
    ASSERT_TRUE(f.GrantAndConnect("bob " + f.Files.Base + " 5"));
    const std::vector<std::string> lines = f.Bob.Ask("READ big.txt", "line 59999");
    ASSERT_EQ(lines.size(), 60000u);
    EXPECT_EQ(lines[12345], "line 12345");

    // A line without an end is cut off and answered; the next command is served as usual.
    f.Bob.Socket.write(QByteArray(300000, 'x'));
    EXPECT_EQ(f.Bob.Ask("\r\nCREDITS", "You have used 0 available credit(s). You have 5 downloads remaining."),
              (std::vector<std::string>{"Line too long.",
                                        "You have used 0 available credit(s). You have 5 downloads remaining."}));
    EXPECT_TRUE(f.Session()->Connected());
}

TEST(FileServer, IdleSessionsAndUnansweredGrantsEnd)
{
    // The profile sets a timeout of one second.
    TFileServerFixture f("[FServ]\nTimeout=1\n");
    // Bob gets time to connect before his limit is lowered to what the profile says.
    const int port = f.Grant("bob " + f.Files.Base + " 5");
    ASSERT_GT(port, 0);
    // The session starts with the profile's one-second limit. It is raised to 600 so that
    // connecting and the welcome cannot time out, then set back to 1 so that idling ends the
    // session.
    EXPECT_EQ(f.Session()->TimeoutSeconds, 1);
    f.Session()->TimeoutSeconds = 600;
    ASSERT_TRUE(f.Bob.Connect(port));
    ASSERT_TRUE(f.Bob.WaitFor("Current directory is /."));
    f.Session()->TimeoutSeconds = 1;
    EXPECT_TRUE(f.Bob.WaitFor("Closing due to excessive idle"));
    EXPECT_TRUE(f.Bob.WaitClosed());
    EXPECT_TRUE(WaitShows(f.Form, 5, clNotice, "[bob] has disconnected"));

    // Nobody came: the listener goes after the same time.
    ASSERT_GT(f.Grant("carol " + f.Files.Base + " 5"), 0);
    // carol's row exists before anyone connects, and it goes when the unused grant times out.
    EXPECT_EQ(f.Form->Users.rowCount(), 1);
    EXPECT_TRUE(WaitShows(f.Form, 5, clNotice, "[carol] has disconnected"));
    EXPECT_EQ(f.Form->Users.rowCount(), 0);
}

TEST(FileServer, TheWindowTalksToTheSelectedUserAndEndsSessions)
{
    TFileServerFixture f;
    ASSERT_TRUE(f.GrantAndConnect("bob " + f.Files.Base + " 3"));
    TFileServerForm* form = f.Form;
    // The only connected user is selected.
    ASSERT_EQ(form->Users.Selected(), f.Session());

    // Each line of the typed text goes to the selected user on its own and is shown with a >nick:
    // prefix.
    form->TypeLine("hi bob\nyou can GET what you like");
    EXPECT_TRUE(f.Bob.WaitFor("you can GET what you like"));
    EXPECT_TRUE(Shows(form, 0, clOutputFg, ">bob: hi bob"));
    EXPECT_TRUE(Shows(form, 0, clOutputFg, ">bob: you can GET what you like"));
    // A command is not said to the user: it runs in the granting server window.
    form->TypeLine("/quote PING fileserver");
    // A line starting with / runs in the granting server window, so the raw PING reaches the
    // server.
    EXPECT_TRUE(f.H.WaitSent("PING fileserver"));

    // A send that does not start costs no credit.
    f.Session()->StartSend = [](TFileServerSession*, const std::string&, bool) { return false; };
    EXPECT_EQ(f.Bob.Ask("GET data.bin", "File /data.bin could not be sent.").size(), 1u);
    EXPECT_EQ(f.Session()->GetsUsed, 0);

    f.Bob.Ask("cd sub", "Current directory is /sub/");
    const std::string status = form->UserStatus(f.Session());
    // The status uses tab-separated labels; each part only has to appear somewhere in the text.
    for (const std::string& part : std::vector<std::string>{"Nick:\t\t\tbob\n", "Address:\t\t\t127.0.0.1\n", "Base Directory:\t\t" + f.Files.Base,
                                    "Current Directory:\t\t" + f.Files.Base + "sub/", "Max Gets:\t\t3\n",
                                    "Current Gets:\t\t0\n", "Idle Time:\t\t"})
        EXPECT_NE(status.find(part), std::string::npos) << part << " in " << status;

    // Users are listed by nick; closing the window hides it and the sessions go on.
    ASSERT_GT(f.Grant("alice " + f.Files.Base + " 1"), 0);
    ASSERT_EQ(form->Users.rowCount(), 2);
    // Rows are ordered by nick, so alice comes before bob even though she was granted later.
    EXPECT_EQ(form->Users.data(form->Users.index(0)).toString(), QStringLiteral("alice"));
    EXPECT_EQ(form->Users.data(form->Users.index(1)).toString(), QStringLiteral("bob"));
    form->Close();
    EXPECT_FALSE(form->Shown());
    // After Close, Find still returns the same window.
    EXPECT_EQ(TFileServerForm::Find(f.H.Main.get()), form);
    EXPECT_TRUE(f.Session() != nullptr);

    // Typing to a user who has not connected says so.
    form->Users.Select(0);
    form->TypeLine("anyone there?");
    EXPECT_TRUE(Shows(form, 13, clError, "alice is not connected"));

    form->DisconnectUser(form->Users.At(1));
    EXPECT_TRUE(f.Bob.WaitClosed());
    EXPECT_TRUE(WaitShows(form, 5, clNotice, "[bob] has disconnected"));
    // ServerShutdown ends every remaining session, including alice's unconnected one.
    form->ServerShutdown();
    EXPECT_TRUE(WaitShows(form, 5, clNotice, "[alice] has disconnected"));
    EXPECT_EQ(form->Users.rowCount(), 0);
    form->TypeLine("hello?");
    // With no rows left, nothing is selected and typing is refused.
    EXPECT_TRUE(Shows(form, 13, clError, "No user is selected"));
}

TEST(FileServer, APeerThatStopsReadingIsCutOffWhenItsSessionCloses)
{
    TFileServerFixture f;
    // A single line of 24 MiB plus its newline.
    f.Files.Write("share/huge.txt", std::string(24 << 20, 'z') + "\n");
    ASSERT_TRUE(f.GrantAndConnect("bob " + f.Files.Base + " 5"));
    // Bob asks for a long file and takes nothing more in.
    f.Bob.Socket.setReadBufferSize(1024);
    f.Bob.Type("READ huge.txt");
    EXPECT_TRUE(WaitShows(f.Form, 5, clStatus, "[bob] READ huge.txt"));
    // Stalled: nothing has left for a second while the file is still being read out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Session()->IdleSeconds() >= 1; }, 60000));
    f.Form->DisconnectUser(f.Session());
    // The wait allows CloseGraceMs plus 20 seconds for the stalled session to be dropped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shows(f.Form, 5, clNotice, "[bob] has disconnected"); },
                                TFileServerSession::CloseGraceMs + 20000));
    EXPECT_EQ(f.Form->Users.rowCount(), 0);
}

TEST(FileServer, AFolderWithoutRootLiesInTheProgramFolderAndAMissingOneIsNotShared)
{
    TFileServerFixture f;
    // A missing absolute folder gives no port, an error naming the folder with a trailing slash,
    // no row, and nothing sent to carol.
    EXPECT_EQ(f.Grant("carol " + f.Files.Root + "nothing 2"), 0);
    EXPECT_TRUE(Shows(f.Form, 13, clError, "FSERV: there is no folder " + f.Files.Root + "nothing/ to share with carol"));
    EXPECT_EQ(f.Form->Users.rowCount(), 0);

    // A relative folder name is taken from the program folder.
    QDir().mkpath(QString::fromStdString(f.H.Home.File("shared")));
    ASSERT_GT(f.Grant("bob shared 2"), 0);
    EXPECT_EQ(f.Session()->BaseFolder,
              QDir(QString::fromStdString(f.H.Home.File("shared"))).canonicalPath().toStdString() + "/");
    // The chat is also announced in a NOTICE that names the local IP.
    EXPECT_TRUE(f.H.WaitSent("NOTICE bob :DCC Chat (" + f.H.Server->FSock->LocalIP() + ")"));
    EXPECT_TRUE(f.H.ExpectNotSent("PRIVMSG carol"));
    EXPECT_TRUE(f.H.ExpectNotSent("NOTICE carol"));
}

TEST(FileServer, TheUserWhoConnectsIsSelectedWhenTheSelectedOneIsNotThere)
{
    TFileServerFixture f;
    ASSERT_GT(f.Grant("ann " + f.Files.Base + " 1"), 0);
    // The first grant's user is selected even though nobody has connected.
    TFileServerSession* ann = f.Form->Users.Selected();
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->Nick, "ann");
    ASSERT_TRUE(f.GrantAndConnect("bob " + f.Files.Base + " 1"));
    ASSERT_NE(f.Form->Users.Selected(), nullptr);
    // When bob connects, he replaces the unconnected selection, so typed text reaches him.
    EXPECT_EQ(f.Form->Users.Selected()->Nick, "bob");
    f.Form->TypeLine("hello bob");
    EXPECT_TRUE(f.Bob.WaitFor("hello bob"));

    // A connected selection stays where the user put it.
    TPeer carol;
    const int port = f.Grant("carol " + f.Files.Base + " 1");
    ASSERT_TRUE(port > 0 && carol.Connect(port) && carol.WaitFor("Current directory is /."));
    // carol's connection leaves bob selected because he is connected.
    EXPECT_EQ(f.Form->Users.Selected()->Nick, "bob");
}

TEST(FileServer, TheUploadFolderIsSharedByDefaultAndTheProgramFolderNever)
{
    TFileServerFixture f;
    const std::string home = f.H.Home.Path();
    // SendPath is the upload folder, which must exist and differ from the program folder.
    const std::string uploads = SendPath();
    ASSERT_TRUE(QFileInfo(QString::fromStdString(uploads)).isDir());
    EXPECT_FALSE(SameFolder(uploads, home));
    // A new profile shares the upload folder; one that stored the program folder (an earlier
    // default) does too.
    EXPECT_EQ(f.H.Server->Settings.FServPath, uploads);
    // Storing the program folder as the share path and reloading still gives the upload folder.
    IniWrite(f.H.Server->Profile, "FServ", "Path", home);
    f.H.Server->Settings.Load(f.H.Server->Profile);
    EXPECT_EQ(f.H.Server->Settings.FServPath, uploads);

    QDir().mkpath(QString::fromStdString(home + "Uploads/music"));
    // A link elsewhere in the tree that leads to the program folder.
    ASSERT_TRUE(QFile::link(QString::fromStdString(home), QString::fromStdString(f.Files.Root + "to-program")));
    // The canonical parent of the program folder, with a trailing slash.
    const std::string parent = QFileInfo(QString::fromStdString(home + "..")).canonicalFilePath().toStdString() + "/";
    struct TCase
    {
        std::string Arguments, Shared; // Shared empty: refused
    };
    // Grants without a folder share the upload folder. A folder that is the program folder, or
    // holds it or leads to it, is refused, whether named directly, through a parent, as the root,
    // through a link or with a .. step.
    const std::vector<TCase> cases = {
        {"ann", uploads},
        {"ann 2", uploads},
        {"ann " + uploads + "music 2", uploads + "music/"},
        {"ann " + home, ""},
        {"ann " + home + " 2", ""},
        {"ann " + parent + " 2", ""},
        {"ann / 2", ""},
        {"ann " + f.Files.Root + "to-program 2", ""},
        {"ann " + home + "Uploads/.. 2", ""},
    };
    // Counts refusal lines in the window output; each refused case must add exactly one.
    auto refusals = [&] {
        size_t n = 0;
        for (size_t i = 0; f.Form && i < f.Form->Output.StoredCount(); ++i) {
            const std::string text(f.Form->Output.Stored(i).Text());
            n += text.rfind("FSERV: ", 0) == 0 &&
                 text.find(" is not shared with ann: it holds the program folder (profiles with stored passwords, "
                           "logs). Share the upload folder or another folder of its own") != std::string::npos;
        }
        return n;
    };
    for (const TCase& c : cases) {
        const size_t before = refusals();
        const int port = f.Grant(c.Arguments);
        if (c.Shared.empty()) {
            EXPECT_EQ(port, 0) << c.Arguments;
            EXPECT_EQ(refusals(), before + 1) << c.Arguments;
            EXPECT_EQ(f.Form->Users.rowCount(), 0) << c.Arguments;
            continue;
        }
        ASSERT_GT(port, 0) << c.Arguments;
        ASSERT_EQ(f.Form->Users.rowCount(), 1) << c.Arguments;
        // CanonicalFolder gives the stored form with a trailing slash, so uploads+music/ compares
        // equal.
        EXPECT_EQ(f.Form->Users.At(0)->BaseFolder, CanonicalFolder(c.Shared)) << c.Arguments;
        // The granted user is dropped so that the next case starts from zero rows.
        f.Form->DisconnectUser(f.Form->Users.At(0));
        ASSERT_EQ(f.Form->Users.rowCount(), 0) << c.Arguments;
    }
}
