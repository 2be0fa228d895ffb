#pragma once

#include "settings/ColourScheme.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QFile;
class QTcpServer;
class QTcpSocket;
class TServerForm;
struct TServedPath;

// One user's access to the file server: the grant (folder, credits), the listener the DCC
// chat offer points at, and the one connection it serves, on which the user types HELP, DIR,
// CD, READ, GET, TGET, CREDITS and EXIT. Nothing outside the granted folder is listed, read
// or sent; a refused request is answered and the session goes on.
class TFileServerSession : public QObject
{
    Q_OBJECT
public:
    TFileServerSession(TServerForm* server, const std::string& nick, const std::string& folder, int maxGets,
                       QObject* parent = nullptr);
    ~TFileServerSession() override;

    int64_t StartTick = 0; // ms, when access was granted
    std::string Nick;
    std::string Address;    // the peer's address, once connected
    std::string ServerHost; // the server the grant came through
    std::string BaseFolder;    // with a trailing "/"
    std::string CurrentFolder; // with a trailing "/", always inside BaseFolder
    QPointer<TServerForm> ServerWindow;
    int MaxGets = 0;
    int GetsUsed = 0;
    // A session with nothing received or sent for this long is closed.
    int TimeoutSeconds = 60;

    // Opens the listener on a port the system chooses; the port, or 0 (and why in error).
    int Listen(std::string* error = nullptr);
    bool Connected() const;
    // Seconds since the grant, and since the user last did anything.
    int AgeSeconds() const;
    int IdleSeconds() const;
    // A folder inside the shared one as the visitor sees it: "/" for the shared folder itself,
    // "/music/" below it.
    std::string Shown(const std::string& folder) const;
    // Sends a line of ours (CR LF added) when connected; false otherwise.
    bool SendText(const std::string& text);
    // Ends the session, after sending reason (if any) as its last line.
    void Close(const std::string& reason = {});

    // Starts a DCC send of path (canonical, inside the folder) to the user; false when none
    // started. By default "/dcc send" (or tsend) in the granting server window.
    std::function<bool(TFileServerSession* session, const std::string& path, bool turbo)> StartSend;

    // Unread input and unsent output each stay below about this much.
    static constexpr int64_t MaxLineBytes = 4096;
    static constexpr int64_t OutputHighWater = 64 * 1024;
    // How long a closing session waits for a peer to take its last lines.
    static constexpr int CloseGraceMs = 10000;

    // A line for the file server window.
    std::function<void(int glyph, TColourSlot slot, const std::string& text)> OnShow;
    // The user connected (the greeting has been sent).
    std::function<void(TFileServerSession* session)> OnConnected;
    // The connection (or the listener, when nobody came) closed; called once.
    std::function<void(TFileServerSession* session)> OnEnded;

    // The welcome file sent after the greeting, when it exists.
    std::string WelcomeFile;

    static int64_t NowMs();

private:
    void Accepted();
    void Pump();
    void Line(const std::string& line);
    void Command(const std::string& word, const std::string& argument);
    void Help(const std::string& topic);
    // Answers an argument that is invalid or leads outside; true when it was refused.
    bool Refused(const TServedPath& served, const std::string& argument, bool folder);
    void Get(const std::string& argument, bool turbo);
    void Read(const std::string& argument);
    void ChangeFolder(const std::string& argument);
    void Directory(const std::string& argument);
    // Lines of a file sent as the output drains; false when it cannot be opened.
    bool StreamFile(const std::string& path);
    void Finish();
    bool DefaultStartSend(const std::string& path, bool turbo);

    QTcpServer* FListener = nullptr;
    QTcpSocket* FSocket = nullptr;
    int64_t FLastActivity = 0;
    // Lines waiting for room in the output, produced as it drains (READ of a long file, a
    // large DIR): returns false when there is nothing more.
    std::function<bool(std::string& line)> FSource;
    std::unique_ptr<QFile> FFile;
    bool FSkipping = false; // the rest of an overlong line is dropped up to its end
    bool FClosing = false;
    bool FEnded = false;
};
