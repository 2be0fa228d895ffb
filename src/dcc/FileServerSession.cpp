/*
 * Runs one file-server grant: a listener takes a single connection, then Pump alternates between
 * draining queued output lines from FSource and reading command lines, which Line splits into a
 * word and an argument for Command. Every path argument goes through ResolveServedPath against
 * BaseFolder and CurrentFolder, and Refused answers the invalid and outside results. READ, DIR and
 * the welcome file queue their output as an FSource generator that Pump feeds while less than
 * OutputHighWater waits in the socket. GET spends a credit and hands the canonical path to
 * StartSend. Close sends a last line and waits up to CloseGraceMs before Finish, which runs
 * OnEnded once.
 */
#include "dcc/FileServerSession.h"

#include "commands/Interpreter.h"
#include "dcc/DCCManager.h"
#include "dcc/FileServerPaths.h"
#include "irc/XiRC.h"
#include "session/ServerForm.h"
#include "settings/IniFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <map>

namespace {

// Topics that HELP <command> can look up, keyed by the upper-case command word; Help sends nothing
// for a topic that is not a key here.
const std::map<std::string, std::string>& HelpLines()
{
    // A function-local static, built on the first call and shared by every session after that.
    static const std::map<std::string, std::string> lines{
        {"HELP", "HELP lists available commands(Use HELP <command> to get help on a command)"},
        {"GET", "GET requests a file to be transferred to you via DCC"},
        {"TGET", "TGET requests a file to be transferred to you via TDCC"},
        {"READ", "READ displays the contents of a text (*.txt) file"},
        {"DIR", "DIR lists contents of a directory (can specify file mask)"},
        {"CD", "CD changes working directory"},
        {"CREDITS", "CREDITS shows you how many remaining file request credits you have"},
        {"EXIT", "EXIT ends this session"},
    };
    return lines;
}

// Only what a line end or typing leaves: a NUL stays and makes the argument invalid.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Qt's toIPv4Address also succeeds for an IPv4-mapped IPv6 peer, so such a peer is shown in dotted
// IPv4 form; other IPv6 peers keep their IPv6 text.
std::string PeerAddressText(const QTcpSocket* socket)
{
    const QHostAddress peer = socket->peerAddress();
    bool v4 = false;
    const quint32 ip = peer.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString().toStdString() : peer.toString().toStdString();
}

} // namespace

// The folder is canonicalised once here, so the prefix tests in Shown and the checks in
// ResolveServedPath all compare against the same spelling; StartSend defaults to DefaultStartSend
// and can be replaced before a GET arrives.
TFileServerSession::TFileServerSession(TServerForm* server, const std::string& nick, const std::string& folder,
                                       int maxGets, QObject* parent)
    : QObject(parent), Nick(nick), ServerWindow(server), MaxGets(maxGets)
{
    // Both clocks start at construction, so a listener that nobody connects to also counts as idle
    // from the moment of the grant.
    StartTick = FLastActivity = NowMs();
    BaseFolder = CanonicalFolder(folder);
    CurrentFolder = BaseFolder;
    // Read now and read again in Accepted, because the server window may have reconnected in
    // between.
    if (server && server->FSock)
        ServerHost = server->FSock->ServerName;
    StartSend = [this](TFileServerSession*, const std::string& path, bool turbo) {
        return DefaultStartSend(path, turbo);
    };
}

// Signals are cut before abort, so the disconnected signal that abort may raise cannot reach
// Finish and OnEnded on an object that is being destroyed.
TFileServerSession::~TFileServerSession()
{
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
    }
}

int64_t TFileServerSession::NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Port 0 lets the system choose the port, and the returned number is the one the DCC chat offer
// must carry; 0 means failure.
int TFileServerSession::Listen(std::string* error)
{
    FListener = new QTcpServer(this);
    connect(FListener, &QTcpServer::newConnection, this, &TFileServerSession::Accepted);
    if (!FListener->listen(QHostAddress::Any, 0)) {
        if (error)
            *error = FListener->errorString().toStdString();
        return 0;
    }
    return FListener->serverPort();
}

bool TFileServerSession::Connected() const
{
    // This turns false as soon as Close begins, so SendText and both loops in Pump stop producing
    // output while the socket drains.
    return FSocket && FSocket->state() == QAbstractSocket::ConnectedState && !FClosing;
}

int TFileServerSession::AgeSeconds() const
{
    // Whole seconds, rounded down: 59999 ms gives 59.
    return int((NowMs() - StartTick) / 1000);
}

int TFileServerSession::IdleSeconds() const
{
    return int((NowMs() - FLastActivity) / 1000);
}

void TFileServerSession::Accepted()
{
    // Only the first connection is served; later newConnection signals return here.
    if (FSocket || !FListener)
        return;
    FSocket = FListener->nextPendingConnection();
    if (!FSocket)
        return;
    // One connection is served: nobody else gets in on this grant.
    FListener->close();
    FSocket->setParent(this);
    // Unread input waits in the kernel (and TCP holds the peer back) while we are busy.
    FSocket->setReadBufferSize(4 * MaxLineBytes);
    connect(FSocket, &QTcpSocket::readyRead, this, &TFileServerSession::Pump);
    // Each drained write counts as activity and lets Pump queue more lines of a READ or DIR, or
    // read the next command.
    connect(FSocket, &QTcpSocket::bytesWritten, this, [this] {
        FLastActivity = NowMs();
        Pump();
    });
    connect(FSocket, &QTcpSocket::disconnected, this, &TFileServerSession::Finish);
    Address = PeerAddressText(FSocket);
    if (ServerWindow && ServerWindow->FSock)
        ServerHost = ServerWindow->FSock->ServerName;
    FLastActivity = NowMs();
    SendText("Welcome " + Nick + ". You are connected to FSERV.");
    SendText("You have been granted access to " + std::to_string(MaxGets) + " downloads.");
    SendText("Current directory is " + Shown(CurrentFolder) + ".");
    // StreamFile only installs FSource, so the welcome text goes out through the Pump call below,
    // before any command is read.
    if (!WelcomeFile.empty() && QFileInfo(QString::fromStdString(WelcomeFile)).isFile()) {
        SendText("-");
        StreamFile(WelcomeFile);
    }
    if (OnConnected)
        OnConnected(this);
    // Commands that arrived together with the connection are handled at once, without waiting for
    // another readyRead.
    Pump();
}

// Example: with BaseFolder "/srv/share/", "/srv/share/music/" is shown as "/music/" and the base
// itself as "/"; anything not under the base is shown as "/".
std::string TFileServerSession::Shown(const std::string& folder) const
{
    // Visitors see folders from the shared root: where it lies on this disk is none of their
    // business.
    if (folder.size() >= BaseFolder.size() && folder.compare(0, BaseFolder.size(), BaseFolder) == 0)
        return "/" + folder.substr(BaseFolder.size());
    return "/";
}

// The line goes straight into the socket's buffer with no limit; OutputHighWater is enforced only
// by the loops in Pump.
bool TFileServerSession::SendText(const std::string& text)
{
    if (!Connected())
        return false;
    const std::string line = text + "\r\n";
    FSocket->write(line.data(), qint64(line.size()));
    return true;
}

// First the queued source is emptied while less than OutputHighWater (64 KiB) waits to be sent; a
// source that returns false is dropped together with its file. Commands are read only when no
// source is left, so a command whose reply installs a source stops further reading until that
// reply has drained.
void TFileServerSession::Pump()
{
    if (!FSocket || FEnded)
        return;
    while (FSource && Connected() && FSocket->bytesToWrite() < OutputHighWater) {
        std::string line;
        if (!FSource(line)) {
            FSource = nullptr;
            FFile.reset();
            break;
        }
        SendText(line);
    }
    // The next command waits until the answer to the last one has mostly left.
    while (!FSource && Connected() && FSocket->bytesToWrite() < OutputHighWater &&
           (FSocket->canReadLine() || FSocket->bytesAvailable() >= MaxLineBytes)) {
        // A full MaxLineBytes of input without a newline is read as well, so the bounded read
        // buffer cannot stall; such a piece lacks '\n' and is treated as an overlong line.
        const QByteArray piece = FSocket->readLine(MaxLineBytes);
        if (piece.isEmpty())
            break;
        const bool whole = piece.endsWith('\n');
        // The rest of an overlong line is dropped piece by piece; the piece that ends in '\n' is
        // dropped too, and then normal reading resumes.
        if (FSkipping) {
            FSkipping = !whole;
            continue;
        }
        // An overlong line is reported once, at its first piece.
        if (!whole) {
            FSkipping = true;
            FLastActivity = NowMs();
            if (OnShow)
                OnShow(5, clStatus, "[" + Nick + "] (a line longer than " + std::to_string(MaxLineBytes) +
                                        " bytes, not read)");
            SendText("Line too long.");
            continue;
        }
        Line(piece.toStdString());
    }
}

// Trailing blanks and the line end are removed. The word is the text before the first space,
// upper-cased, and the argument is the rest with its leading spaces removed: "get  a b.txt" gives
// GET and "a b.txt". A blank line is ignored and does not count as activity.
void TFileServerSession::Line(const std::string& received)
{
    std::string line = received;
    while (!line.empty() && IsBlank(line.back()))
        line.pop_back();
    if (line.empty())
        return;
    FLastActivity = NowMs();
    if (OnShow)
        OnShow(5, clStatus, "[" + Nick + "] " + line);
    const size_t space = line.find(' ');
    std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
    // For an argument that is all spaces, find_first_not_of returns npos; the min clamps that to
    // the size, so the argument is emptied.
    argument.erase(0, std::min(argument.find_first_not_of(' '), argument.size()));
    Command(UpperAscii(line.substr(0, space)), argument);
}

void TFileServerSession::Command(const std::string& word, const std::string& argument)
{
    if (word == "HELP")
        Help(argument);
    else if (word == "GET" || word == "TGET")
        Get(argument, word == "TGET");
    else if (word == "CREDITS")
        SendText("You have used " + std::to_string(GetsUsed) + " available credit(s). You have " +
                 std::to_string(MaxGets - GetsUsed) + " downloads remaining.");
    else if (word == "READ")
        Read(argument);
    else if (word == "CD")
        ChangeFolder(argument);
    else if (word == "DIR")
        Directory(argument);
    else if (word == "EXIT") {
        // Goodbye is sent before Close, so it is among the lines that still get the grace period
        // to reach the peer.
        SendText("Goodbye.");
        Close();
    } else
        SendText(word + " is not a valid command.");
}

void TFileServerSession::Help(const std::string& topic)
{
    if (topic.empty()) {
        SendText("Available commands are HELP GET TGET READ CD DIR CREDITS EXIT (Use HELP <command> to get help on a "
                 "command)");
        return;
    }
    const auto it = HelpLines().find(UpperAscii(topic));
    if (it != HelpLines().end())
        SendText(it->second);
}

// Only spInvalid and spOutside are answered here; for spInside and spMissing the result is false
// and the caller decides. The argument is echoed as it was typed.
bool TFileServerSession::Refused(const TServedPath& served, const std::string& argument, bool folder)
{
    if (served.Result == TServedPath::spInvalid)
        SendText(folder ? "Invalid folder name." : "Invalid file name.");
    else if (served.Result == TServedPath::spOutside)
        SendText(std::string("You do not have access to ") + (folder ? "folder " : "file ") + argument + ".");
    else
        return false;
    return true;
}

void TFileServerSession::Get(const std::string& argument, bool turbo)
{
    // The limit is checked before the path is resolved, so a user with no credits left learns
    // nothing about which files exist.
    if (GetsUsed >= MaxGets) {
        SendText("You have reached your maximum limit. No more downloads are allowed.");
        return;
    }
    const TServedPath served = ResolveServedPath(BaseFolder, CurrentFolder, argument);
    if (Refused(served, argument, false))
        return;
    // A missing path and a folder both get the same reply.
    if (served.Result != TServedPath::spInside || !QFileInfo(QString::fromStdString(served.Path)).isFile()) {
        SendText("File " + Shown(CurrentFolder) + argument + " does not exist.");
        return;
    }
    // The credit is taken before StartSend runs and given back if no send started.
    ++GetsUsed;
    // A send that could not start costs no credit.
    if (!StartSend || !StartSend(this, served.Path, turbo)) {
        --GetsUsed;
        SendText("File " + Shown(CurrentFolder) + argument + " could not be sent.");
    }
}

// The command's outcome is read from the DCC list: the send command is run in the granting window,
// and a newest entry Id that differs afterwards means that an entry was added.
bool TFileServerSession::DefaultStartSend(const std::string& path, bool turbo)
{
    if (!ServerWindow || !ServerWindow->Interpreter)
        return false;
    // The list may drop an old finished entry as a new one comes: the newest one tells.
    auto newest = [] { return DCCManager().Entries().empty() ? 0 : DCCManager().Entries().back()->Id; };
    const uint64_t before = newest();
    ServerWindow->Interpreter->ExecuteLine("", std::string(turbo ? "/dcc tsend " : "/dcc send ") + Nick + " " + path,
                                           false);
    return newest() != before;
}

void TFileServerSession::Read(const std::string& argument)
{
    const TServedPath served = ResolveServedPath(BaseFolder, CurrentFolder, argument);
    if (Refused(served, argument, false))
        return;
    // The file itself must be a text file, not only the name it was asked by.
    const QFileInfo info(QString::fromStdString(served.Path));
    // Every failure, including a file that cannot be opened, gets the same "error" reply.
    if (served.Result != TServedPath::spInside || !info.isFile() ||
        info.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) != 0 || !StreamFile(served.Path)) {
        SendText("error");
        return;
    }
    // Sending starts at once instead of waiting for the next socket event.
    Pump();
}

// Replaces any current source. Each call reads one line of at most MaxLineBytes and strips the
// trailing CR and LF, so CRLF and LF files give the same lines; an empty line in the file is sent
// as a blank line, and a line longer than MaxLineBytes goes out split over several lines.
bool TFileServerSession::StreamFile(const std::string& path)
{
    auto file = std::make_unique<QFile>(QString::fromStdString(path));
    if (!file->open(QIODevice::ReadOnly))
        return false;
    FFile = std::move(file);
    FSource = [this](std::string& line) {
        if (!FFile || FFile->atEnd())
            return false;
        QByteArray piece = FFile->readLine(MaxLineBytes);
        // readLine gives an empty piece without reaching the end only when the read fails.
        if (piece.isEmpty() && !FFile->atEnd())
            return false; // a read error ends the file
        while (!piece.isEmpty() && (piece.endsWith('\n') || piece.endsWith('\r')))
            piece.chop(1);
        line = piece.toStdString();
        return true;
    };
    return true;
}

void TFileServerSession::ChangeFolder(const std::string& argument)
{
    const TServedPath served = ResolveServedPath(BaseFolder, CurrentFolder, argument);
    // A refused argument, a missing target or a file leaves the folder unchanged; the current
    // folder is reported in every case.
    if (!Refused(served, argument, true) && served.Result == TServedPath::spInside &&
        QFileInfo(QString::fromStdString(served.Path)).isDir())
        CurrentFolder = CanonicalFolder(served.Path);
    SendText("Current directory is " + Shown(CurrentFolder));
}

void TFileServerSession::Directory(const std::string& argument)
{
    std::string mask = argument.empty() ? std::string("*.*") : argument;
    std::replace(mask.begin(), mask.end(), '\\', '/');
    std::string folder = CurrentFolder;
    const size_t slash = mask.rfind('/');
    if (slash != std::string::npos) {
        // "sub/*.txt": the folder part goes through the same checks as CD.
        const std::string part = slash == 0 ? std::string("/") : mask.substr(0, slash);
        // The echoed folder part keeps the user's own separators.
        const std::string typed = slash == 0 ? std::string("/") : argument.substr(0, slash);
        const TServedPath served = ResolveServedPath(BaseFolder, CurrentFolder, part);
        if (Refused(served, typed, true))
            return;
        if (served.Result != TServedPath::spInside || !QFileInfo(QString::fromStdString(served.Path)).isDir()) {
            SendText("Folder " + Shown(CurrentFolder) + typed + " does not exist.");
            return;
        }
        folder = CanonicalFolder(served.Path);
        mask = mask.substr(slash + 1);
        if (mask.empty())
            mask = "*.*";
    }
    // Resolving the mask as a path serves only to reject control characters and overlong masks;
    // the other results are ignored, because a wildcard need not name a file.
    if (ResolveServedPath(BaseFolder, folder, mask).Result == TServedPath::spInvalid) {
        SendText("Invalid file name.");
        return;
    }
    SendText("Directory of " + Shown(folder) + mask);
    // The lines sit in a shared_ptr so the copyable std::function can hold them; each line is
    // moved out as it is sent.
    auto lines = std::make_shared<std::vector<std::string>>(DirectoryLines(BaseFolder, folder, mask));
    FSource = [lines, next = size_t(0)](std::string& line) mutable {
        if (next >= lines->size())
            return false;
        line = std::move((*lines)[next++]);
        return true;
    };
    Pump();
}

void TFileServerSession::Close(const std::string& reason)
{
    // Repeated calls do nothing.
    if (FEnded || FClosing)
        return;
    // The reason is sent before FClosing is set, because SendText stops once Connected turns
    // false.
    if (!reason.empty())
        SendText(reason);
    FClosing = true;
    FSource = nullptr;
    FFile.reset();
    if (FListener)
        FListener->close();
    // What was sent still reaches the peer before the connection closes, unless the peer
    // stops reading: then it is cut off.
    if (FSocket && FSocket->state() != QAbstractSocket::UnconnectedState) {
        FSocket->disconnectFromHost();
        // If the peer closes first, the disconnected signal runs Finish, and this timer's later
        // Finish returns at the FEnded check.
        QTimer::singleShot(CloseGraceMs, this, [this] {
            if (FSocket)
                FSocket->abort();
            Finish();
        });
    } else {
        Finish();
    }
}

void TFileServerSession::Finish()
{
    // FEnded makes Finish run once, whichever of the disconnected signal, the close timer or Close
    // calls it first, so OnEnded fires only once.
    if (FEnded)
        return;
    FEnded = true;
    FClosing = true;
    FSource = nullptr;
    FFile.reset();
    if (FListener)
        FListener->close();
    if (OnEnded)
        OnEnded(this);
}
