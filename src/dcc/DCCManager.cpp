/*
 * Keeps the list of DCC file transfers as a table model, one TDCCEntry per row owned by FEntries,
 * and drives each transfer from its TSockets callbacks. Sends listen first (StartSend) and pump
 * file data in kBlock pieces: plain sends are paced by 4-byte acknowledgements, turbo sends are
 * not. Receives connect out (StartReceive, or PrepareResume followed by Resume), open the file
 * only once connected, write what arrives and acknowledge it on plain receives. Every end goes
 * through CloseTransfer, which tears down the socket, records the result and fires the user events
 * once. A one-second timer, running only while something is unfinished, refreshes rows and fails
 * stalled transfers.
 */
#include "dcc/DCCManager.h"

#include "dcc/IncompleteFiles.h"
#include "dcc/Sockets.h"
#include "irc/XiRC.h"
#include "platform/Platform.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "settings/IniFile.h"
#include "settings/WriteBytes.h"
#include "text/Masks.h"
#include "text/TextUtils.h"
#include "windows/WindowHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Reads and writes move this much at a time; one buffer serves every transfer.
constexpr int64_t kBlock = 64 * 1024;

// gInstalled is the manager DCCManager() hands out, the most recently constructed one still alive.
// gDefault is the one made on demand when none was installed.
TDCCManager* gInstalled = nullptr;
TDCCManager* gDefault = nullptr;

// Cuts at the last slash or backslash, so both path styles give the bare name; a path with neither
// is returned whole.
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TwoDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Socket error texts span two lines; the list and the window show one.
std::string OneLineError(std::string text)
{
    const size_t crlf = text.find("\r\n");
    if (crlf != std::string::npos)
        text.replace(crlf, 2, ": ");
    return text;
}

// Reports go to the entry's own server window, else to the main window's active server window,
// else nowhere.
TServerForm* ReportWindow(const TDCCEntry& e)
{
    if (e.ServerWindow)
        return e.ServerWindow;
    TWindowHost* main = TWindowHost::Instance();
    return main ? main->ActiveServerWindow() : nullptr;
}

} // namespace

TDCCEntry::TDCCEntry() = default;

// The socket's callbacks hold a pointer to this entry, so they are detached before disconnecting
// the socket.
TDCCEntry::~TDCCEntry()
{
    if (Socket) {
        Socket->DetachEvents();
        Socket->Disconnect();
        Socket->deleteLater();
    }
}

// A plain send counts only acknowledged bytes. A turbo send counts bytes the socket wrote: e.g.
// StartOffset 1000 and 500 written give 1500 even with Position at 3000. Receives count bytes
// written to the file.
int64_t TDCCEntry::Done() const
{
    if (Kind == dkSend)
        return Acknowledged;
    if (Kind == dkTSend)
        return Socket ? std::min(Position, StartOffset + Socket->BytesWritten()) : Position;
    return Position;
}

// Pending means a receive not yet transferring (connecting, talking to a proxy or awaiting a
// resume answer); MakeRoomForPending limits how many there are.
bool TDCCEntry::Pending() const
{
    return !IsSend() && !Finished && (State == dsConnecting || State == dsProxy || State == dsResumeWait);
}

int TDCCEntry::Percent() const
{
    // A size of zero or less shows 100 only once finished and complete, otherwise 0.
    if (Size <= 0)
        return Finished && Complete() ? 100 : 0;
    // Done is capped at Size so the figure never passes 100; e.g. 750 of 1000 gives 75.
    return static_cast<int>(std::min<int64_t>(Done(), Size) * 100 / Size);
}

double TDCCEntry::RateKB(int64_t now) const
{
    // -1 means no rate to show: not started, or still waiting for a connection.
    if (StartTick == 0 || State == dsListening || State == dsConnecting || State == dsResumeWait)
        return -1;
    // A finished transfer is timed to EndTick, so its rate stays fixed; e.g. 2097152 bytes in 4000
    // ms give 2097152*1000/4000/1024 = 512 KB/s.
    const int64_t end = Finished ? EndTick : now;
    const int64_t elapsed = end - StartTick;
    if (elapsed <= 0)
        return -1;
    // Only what moved over this connection: resumed bytes were not copied now.
    return static_cast<double>(Done() - StartOffset) * 1000.0 / static_cast<double>(elapsed) / 1024.0;
}

std::string FormatRate(double kbPerSecond)
{
    // Below the next unit's 1.00 as it would be written with two decimals.
    constexpr double next = 1024.0 - 0.005;
    // e.g. 1023.996 KB/s would print as 1024.00 KB/s, so it moves to the next unit and shows as
    // 1.00 MB/s.
    if (kbPerSecond < next)
        return TwoDecimals(kbPerSecond) + " KB/s";
    if (kbPerSecond < next * 1024.0)
        return TwoDecimals(kbPerSecond / 1024.0) + " MB/s";
    return TwoDecimals(kbPerSecond / (1024.0 * 1024.0)) + " GB/s";
}

// Returns the installed manager, or else creates one on first use with the application object as
// its parent.
TDCCManager& DCCManager()
{
    if (gInstalled)
        return *gInstalled;
    if (!gDefault)
        gDefault = new TDCCManager(QCoreApplication::instance());
    return *gDefault;
}

// FBuffer holds one kBlock for all reads and writes. Construction makes this the manager
// DCCManager() returns.
TDCCManager::TDCCManager(QObject* parent) : QAbstractTableModel(parent), FBuffer(kBlock)
{
    gInstalled = this;
    // Runs while a transfer is under way: an idle program is not woken every second.
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, &TDCCManager::Tick);
}

// Entries go first, tearing down their sockets; the globals then point at the default manager or
// at nothing, so DCCManager() never returns this one.
TDCCManager::~TDCCManager()
{
    FEntries.clear();
    if (gInstalled == this)
        gInstalled = gDefault && gDefault != this ? gDefault : nullptr;
    if (gDefault == this)
        gDefault = nullptr;
}

int64_t TDCCManager::NowMs()
{
    // One clock started on first use serves every entry, so ticks of different entries compare
    // directly.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0, which marks "not started".
    return clock.elapsed() + 1;
}

TDCCEntry* TDCCManager::Add(std::unique_ptr<TDCCEntry> entry)
{
    TrimFinished();
    // Ids only grow and are never reused, so timers and Tick can find an entry again after the
    // list has changed.
    entry->Id = FNextId++;
    const int row = static_cast<int>(FEntries.size());
    beginInsertRows({}, row, row);
    FEntries.push_back(std::move(entry));
    endInsertRows();
    TDCCEntry* e = FEntries.back().get();
    if (!FTimer.isActive())
        FTimer.start();
    Q_EMIT EntryChanged(e);
    return e;
}

TDCCEntry* TDCCManager::Entry(int row) const
{
    return row >= 0 && row < static_cast<int>(FEntries.size()) ? FEntries[size_t(row)].get() : nullptr;
}

TDCCEntry* TDCCManager::EntryById(uint64_t id) const
{
    for (const auto& e : FEntries)
        if (e->Id == id)
            return e.get();
    return nullptr;
}

// Removes finished rows from the top, oldest first, until no more than KeepFinished remain;
// unfinished rows are never removed. E.g. with a KeepFinished of 2 and finished rows 0, 3 and 5,
// only row 0 goes.
void TDCCManager::TrimFinished()
{
    int finished = 0;
    for (const auto& e : FEntries)
        finished += e->Finished;
    for (int row = 0; finished > KeepFinished && row < static_cast<int>(FEntries.size());) {
        if (!FEntries[size_t(row)]->Finished) {
            ++row;
            continue;
        }
        beginRemoveRows({}, row, row);
        // row stays put after an erase because the next row has moved into its place.
        FEntries.erase(FEntries.begin() + row);
        endRemoveRows();
        --finished;
    }
}

// Runs before a new receive is added, so the limits leave room for it. First the nick's own oldest
// waiting offers fail while the nick has PendingPerNick of them, then the oldest of all nicks
// against PendingInAll; both limits count as at least 1.
void TDCCManager::MakeRoomForPending(const std::string& nick)
{
    auto oldest = [this](const std::string* of, int bound) -> TDCCEntry* {
        TDCCEntry* first = nullptr;
        int count = 0;
        for (const auto& e : FEntries)
            if (e->Pending() && (!of || SameTextAscii(e->Nick, *of))) {
                first = first ? first : e.get();
                ++count;
            }
        // The first match is the oldest, and it is returned only when the count reaches the bound;
        // e.g. bound 3 with 3 pending fails the oldest, leaving 2 plus the new one.
        return count >= bound ? first : nullptr;
    };
    // Fail marks the entry finished, so it stops counting as pending and each loop ends.
    while (TDCCEntry* e = oldest(&nick, std::max(PendingPerNick, 1)))
        Fail(e, "Expired: " + e->Nick + " made newer offers");
    while (TDCCEntry* e = oldest(nullptr, std::max(PendingInAll, 1)))
        Fail(e, "Expired: too many offers are waiting");
}

// A linear search; -1 means the entry is no longer listed.
int TDCCManager::RowOf(const TDCCEntry* entry) const
{
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].get() == entry)
            return static_cast<int>(i);
    return -1;
}

// Entries no longer listed are ignored; otherwise the whole row repaints and EntryChanged is
// emitted.
void TDCCManager::Changed(TDCCEntry* entry)
{
    const int row = RowOf(entry);
    if (row < 0)
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    Q_EMIT EntryChanged(entry);
}

// The callbacks hold the raw entry pointer; CloseTransfer and the entry's destructor detach them
// before the entry can leave the list.
TSockets* TDCCManager::MakeSocket(TDCCEntry* e)
{
    auto* socket = new TSockets(this);
    socket->Tag = e;
    // A send's listening socket accepts its first caller and stops listening. Timing restarts
    // here, and the peer's address and port are recorded for the events and the list.
    socket->OnSessionAvailable = [this, e](TSockets* s, int) {
        s->Accept();
        s->CancelListen();
        if (s->State() != TSockets::ssConnected)
            return;
        e->State = TDCCEntry::dsTransferring;
        e->StartTick = e->LastActivity = NowMs();
        e->PeerAddress = s->PeerAddressNumber();
        e->PeerPort = std::atoi(s->PeerPort(s->Socket()).c_str());
        Changed(e);
    };
    socket->OnSessionConnected = [this, e](TSockets*, int) { ReceiveConnected(e); };
    // Only the SOCKS reply state is shown, as the proxy state.
    socket->OnStateChanged = [this, e](TSockets*, int, int state) {
        if (state == TSockets::ssSocksReply) {
            e->State = TDCCEntry::dsProxy;
            Changed(e);
        }
    };
    // A close by the peer ends the transfer; whether it counts as complete is decided from the
    // byte counts.
    socket->OnSessionClosed = [this, e](TSockets*, int) {
        if (e->File)
            e->File->close();
        CloseTransfer(e);
    };
    socket->OnErrorOccurred = [this, e](TSockets* s, int, const std::string& text, int) {
        // A connection that could not be made or broke off ends the transfer; other errors
        // leave it running.
        if (s->State() == TSockets::ssClosed && !e->Finished)
            Fail(e, OneLineError(text));
    };
    // Each time the socket asks for more data, the send pump runs again.
    socket->OnDataNeeded = [this, e](TSockets*, int) { Pump(e); };
    socket->OnDataAvailable = [this, e](TSockets*, int) { DataAvailable(e); };
    return socket;
}

std::unique_ptr<TDCCEntry> TDCCManager::NewEntry(int kind, const std::string& nick, TServerForm* server,
                                                 const std::string& path) const
{
    auto e = std::make_unique<TDCCEntry>();
    e->Kind = static_cast<uint8_t>(kind);
    e->Nick = nick;
    e->ServerWindow = server;
    e->ServerHost = server && server->FSock && server->FSock->ConnState != 0 ? server->FSock->Host : "<none>";
    e->FilePath = path;
    // Timing starts at creation, so a transfer that never connects can still time out in Tick.
    e->StartTick = e->LastActivity = NowMs();
    return e;
}

TDCCEntry* TDCCManager::StartSend(int kind, const std::string& path, const std::string& nick, int64_t offset,
                                  TServerForm* server, std::string* error)
{
    auto fail = [error](const std::string& why) -> TDCCEntry* {
        if (error)
            *error = why;
        return nullptr;
    };
    const QString qpath = QString::fromStdString(path);
    if (!QFileInfo(qpath).isFile())
        return fail("File not found");
    // Any kind other than turbo becomes a plain send.
    auto e = NewEntry(kind == TDCCEntry::dkTSend ? TDCCEntry::dkTSend : TDCCEntry::dkSend, nick, server, path);
    e->File = std::make_unique<QFile>(qpath);
    if (!e->File->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(e->File->errorString().toStdString());
    e->Size = e->File->size();
    // The offset is clamped into the file; e.g. 5000 on a 3000-byte file becomes 3000, leaving
    // nothing to send.
    offset = std::clamp<int64_t>(offset, 0, e->Size);
    if (offset > 0)
        e->File->seek(offset);
    // All three counters start at the offset, so Done and the rate count only this connection's
    // bytes.
    e->Position = e->StartOffset = e->Acknowledged = offset;
    TDCCEntry* entry = e.get();
    entry->Socket = MakeSocket(entry);
    entry->Socket->Port = "0";
    std::string listenError;
    // Until Add, the socket belongs to e, so on failure it goes with e. This handler refers to the
    // local listenError and is replaced before the function returns.
    entry->Socket->OnErrorOccurred = [&listenError](TSockets*, int, const std::string& text, int) { listenError = text; };
    if (!entry->Socket->Listen())
        return fail(OneLineError(listenError));
    // From here on errors end the transfer.
    TSockets* socket = entry->Socket;
    socket->OnErrorOccurred = [this, entry](TSockets* s, int, const std::string& text, int) {
        if (s->State() == TSockets::ssClosed && !entry->Finished)
            Fail(entry, OneLineError(text));
    };
    // The bound port is what the caller puts into the offer, and what FindWaitingSend matches
    // later.
    entry->ListeningPort = std::atoi(socket->LocalPort(socket->ListenSocket()).c_str());
    entry->State = TDCCEntry::dsListening;
    return Add(std::move(e));
}

bool TDCCManager::OpenForWriting(TDCCEntry* e, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        e->File.reset();
        return false;
    };
    const QString qpath = QString::fromStdString(e->FilePath);
    // The nick's own folder, when downloads are sorted by nick, is made with its first file.
    QDir().mkpath(QFileInfo(qpath).absolutePath());
    // A fresh receive creates or truncates the file; a resume opens the existing one and cuts it
    // back to exactly StartOffset.
    const bool resume = e->StartOffset > 0;
    if (resume && !QFileInfo(qpath).isFile())
        return fail("the file is gone");
    e->File = std::make_unique<QFile>(qpath);
    const QIODevice::OpenMode mode =
        resume ? QIODevice::ReadWrite | QIODevice::Unbuffered : QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
    if (!e->File->open(mode))
        return fail(e->File->errorString().toStdString());
    if (resume) {
        // The sender goes on from the agreed position: a file that no longer reaches it would
        // get the data in the wrong place.
        const int64_t have = e->File->size();
        // e.g. agreed 4000 with 3000 bytes on disk fails; 5000 on disk are cut back to 4000.
        if (have < e->StartOffset)
            return fail("it has " + std::to_string(have) + " bytes, fewer than the " + std::to_string(e->StartOffset) +
                        " agreed with the sender");
        // Whatever lies past the agreed position is replaced by what the sender sends.
        if (have > e->StartOffset)
            e->File->resize(e->StartOffset);
        e->File->seek(e->StartOffset);
    }
    e->Position = e->StartOffset;
    return true;
}

// Registers a receive that waits for the sender's resume answer and does not connect; Resume
// connects it later. Here the offset is kept as given, while StartReceive turns a negative one
// into 0.
TDCCEntry* TDCCManager::PrepareResume(int kind, uint32_t address, int port, int64_t size, int64_t offset,
                                      TServerForm* server, const std::string& nick, const std::string& path)
{
    MakeRoomForPending(nick);
    auto e = NewEntry(kind == TDCCEntry::dkTReceive ? TDCCEntry::dkTReceive : TDCCEntry::dkReceive, nick, server, path);
    e->PeerAddress = address;
    e->PeerPort = port;
    e->Size = size;
    e->Position = e->StartOffset = offset;
    e->State = TDCCEntry::dsResumeWait;
    return Add(std::move(e));
}

// Connects a waiting entry to the address and port stored by PrepareResume; null or finished
// entries give false.
bool TDCCManager::Resume(TDCCEntry* e)
{
    if (!e || e->Finished)
        return false;
    e->Socket = MakeSocket(e);
    e->Socket->IPAddr = DecodeIP(e->PeerAddress);
    e->Socket->Port = std::to_string(e->PeerPort);
    e->State = TDCCEntry::dsConnecting;
    e->LastActivity = NowMs();
    Changed(e);
    e->Socket->Connect();
    return true;
}

TDCCEntry* TDCCManager::StartReceive(int kind, uint32_t address, int port, int64_t size, int64_t offset,
                                     TServerForm* server, const std::string& nick, const std::string& path)
{
    MakeRoomForPending(nick);
    auto e = NewEntry(kind == TDCCEntry::dkTReceive ? TDCCEntry::dkTReceive : TDCCEntry::dkReceive, nick, server, path);
    e->PeerAddress = address;
    e->PeerPort = port;
    e->Size = size;
    // A negative offset becomes 0, a fresh file.
    e->Position = e->StartOffset = std::max<int64_t>(offset, 0);
    // The entry is listed before its socket exists, so it shows while the connect is under way.
    TDCCEntry* entry = Add(std::move(e));
    entry->Socket = MakeSocket(entry);
    entry->Socket->IPAddr = DecodeIP(address);
    entry->Socket->Port = std::to_string(port);
    entry->State = TDCCEntry::dsConnecting;
    entry->Socket->Connect();
    return entry;
}

void TDCCManager::ReceiveConnected(TDCCEntry* e)
{
    // The file is made (or opened to go on) only now that the sender is there.
    std::string error;
    if (!OpenForWriting(e, &error)) {
        Fail(e, (e->StartOffset > 0 ? "Cannot continue " : "Cannot write ") + e->FilePath + ": " + error);
        return;
    }
    e->State = TDCCEntry::dsTransferring;
    e->StartTick = e->LastActivity = NowMs();
    // A file that still lacks bytes is recorded as incomplete from the start, with -1 given for
    // its position; NoteReceivedFile records the outcome when it ends.
    if (e->Position < e->Size)
        RememberIncomplete(e->FilePath, e->Size, -1);
    Changed(e);
    // Nothing to wait for: an empty file is complete once connected.
    if (e->Size == 0 && e->Kind == TDCCEntry::dkTReceive)
        CloseTransfer(e);
}

// Sends until the file ends, the socket fills, or on a plain send until SendWindow bytes are
// waiting for acknowledgement. The socket's data-needed callback and each acknowledgement call it
// again.
void TDCCManager::Pump(TDCCEntry* e)
{
    if (!e->IsSend() || e->State != TDCCEntry::dsTransferring || !e->File || !e->Socket || e->Finished)
        return;
    // A plain send closes here once everything is acknowledged; a turbo send of an empty file only
    // returns.
    if (e->Size == 0 || (e->Kind == TDCCEntry::dkSend && e->Acknowledged >= e->Size)) {
        // Nothing (more) to send: an empty file is done as soon as the peer is there.
        if (e->Kind == TDCCEntry::dkSend) {
            CloseTransfer(e);
        }
        return;
    }
    while (e->Position < e->Size) {
        int64_t want = std::min(kBlock, e->Size - e->Position);
        if (e->Kind == TDCCEntry::dkSend) {
            // e.g. a SendWindow of 256 KiB with 300 KiB sent and 100 KiB acknowledged leaves 56
            // KiB of room.
            const int64_t room = SendWindow - (e->Position - e->Acknowledged);
            if (room <= 0)
                break;
            want = std::min(want, room);
        }
        const qint64 got = e->File->read(FBuffer.data(), want);
        if (got <= 0) {
            Fail(e, "Cannot read " + e->FilePath + ": " + (got < 0 ? e->File->errorString().toStdString() : "the file became shorter"));
            return;
        }
        // A negative Send result counts as nothing sent.
        const int64_t sent = std::max<int64_t>(0, e->Socket->Send(e->Socket->Socket(), FBuffer.data(), got));
        e->Position += sent;
        if (sent < got) {
            // The socket is full: this block goes again when it has room.
            e->File->seek(e->Position);
            break;
        }
    }
}

// Acknowledgements go to plain sends and file data to receives; bytes from a turbo peer are read
// and dropped. Any arrival counts as activity against stalling.
void TDCCManager::DataAvailable(TDCCEntry* e)
{
    if (e->Finished || !e->Socket)
        return;
    e->LastActivity = NowMs();
    if (e->Kind == TDCCEntry::dkSend)
        ReadAcknowledgements(e);
    else if (e->Kind == TDCCEntry::dkTSend) {
        while (e->Socket && e->Socket->Receive(e->Socket->Socket(), FBuffer.data(), kBlock) > 0) {
        }
    } else
        ReadFileData(e);
}

// Collects 4-byte big-endian positions; a partial group stays in AckBytes for the next read. A
// value is taken only if it moves Acknowledged forward without passing what was sent.
void TDCCManager::ReadAcknowledgements(TDCCEntry* e)
{
    char bytes[4096];
    int64_t n;
    while (e->Socket && (n = e->Socket->Receive(e->Socket->Socket(), bytes, sizeof bytes)) > 0) {
        e->AckBytes.append(bytes, static_cast<size_t>(n));
        size_t at = 0;
        for (; at + 4 <= e->AckBytes.size(); at += 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(e->AckBytes.data() + at);
            const uint32_t value = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
            // Peers send their position modulo 2^32: place it in the 4 GiB window of what we
            // have sent.
            int64_t candidate = (e->Acknowledged & ~int64_t(0xFFFFFFFF)) | value;
            // e.g. Acknowledged 0x1FFFFFF00 and value 0x10 give 0x100000010, below Acknowledged,
            // so 2^32 is added to reach 0x200000010.
            if (candidate < e->Acknowledged)
                candidate += int64_t(1) << 32;
            if (candidate > e->Acknowledged && candidate <= e->Position)
                e->Acknowledged = candidate;
        }
        e->AckBytes.erase(0, at);
    }
    // Everything acknowledged means the peer has the whole file and the transfer ends. Otherwise
    // the pump fills the room that opened.
    if (e->Acknowledged >= e->Size) {
        if (e->File)
            e->File->close();
        CloseTransfer(e);
        return;
    }
    Pump(e);
}

void TDCCManager::ReadFileData(TDCCEntry* e)
{
    bool any = false;
    for (;;) {
        if (!e->Socket)
            return;
        const int64_t n = e->Socket->Receive(e->Socket->Socket(), FBuffer.data(), kBlock);
        if (n <= 0)
            break;
        any = true;
        // A sender may not make the file larger than it announced.
        const int64_t keep = std::clamp<int64_t>(e->Size - e->Position, 0, n);
        // e.g. Size 1000, Position 900 and 256 bytes arriving keep 100 and drop the rest.
        if (keep > 0) {
            int64_t written = 0;
            std::string why = "not open";
            const bool ok = e->File && WriteBytes(*e->File, FBuffer.data(), keep, written, why);
            // Position includes bytes written before any error, so the kept part is counted.
            e->Position += written;
            if (!ok) {
                Fail(e, "Cannot write " + e->FilePath + ": " + why + " (the partial file is kept and can be resumed)");
                return;
            }
        }
    }
    if (!any)
        return;
    // A plain receive answers each batch of reads with one 4-byte big-endian position, modulo
    // 2^32, the form ReadAcknowledgements expects.
    if (e->Kind == TDCCEntry::dkReceive && e->Socket) {
        const auto pos = static_cast<uint32_t>(e->Position & 0xFFFFFFFF);
        const char ack[4] = {char(pos >> 24), char(pos >> 16), char(pos >> 8), char(pos)};
        e->Socket->Send(e->Socket->Socket(), ack, 4);
    }
    if (e->Position >= e->Size) {
        if (e->Kind == TDCCEntry::dkTReceive) {
            if (e->File)
                e->File->close();
            CloseTransfer(e);
        } else if (!e->CloseScheduled) {
            // The sender closes once it has our last acknowledgement; one that does not is
            // left after a short while (the file is complete).
            e->CloseScheduled = true;
            // The timer looks the entry up by id, since by then it may have been trimmed from the
            // list.
            QTimer::singleShot(CloseDelayMs, this, [this, id = e->Id] {
                TDCCEntry* e = EntryById(id);
                if (e && !e->Finished) {
                    if (e->File)
                        e->File->close();
                    if (e->Socket)
                        e->Socket->DisconnectGracefully();
                    CloseTransfer(e);
                }
            });
        }
    }
}

void TDCCManager::Fail(TDCCEntry* e, const std::string& why)
{
    if (e->Finished)
        return;
    // Only the first reason is kept; a finished entry is left alone.
    if (e->Error.empty())
        e->Error = why;
    if (e->File)
        e->File->close();
    CloseTransfer(e);
}

// All ends meet here. The socket is detached and dropped first so no callback re-enters. The end
// bookkeeping (end time, file record, events) runs once, and only for entries still listed.
void TDCCManager::CloseTransfer(TDCCEntry* e)
{
    if (!e)
        return;
    if (e->Socket) {
        TSockets* socket = e->Socket;
        // Done() of a TSEND still reads what the socket wrote; keep that figure.
        if (e->Kind == TDCCEntry::dkTSend)
            e->Position = e->Done();
        // Cleared before the teardown calls, so every check of e->Socket sees it gone.
        e->Socket = nullptr;
        socket->DetachEvents();
        socket->Disconnect();
        socket->CancelListen();
        socket->deleteLater();
    }
    if (e->File && e->File->isOpen())
        e->File->close();
    // Finished is set only after ReportEnd, and ReportEnd fires user events.
    if (RowOf(e) >= 0 && !e->Finished) {
        e->EndTick = NowMs();
        if (!e->IsSend() && e->File)
            NoteReceivedFile(*e);
        ReportEnd(e);
        e->Finished = true;
        e->State = TDCCEntry::dsIdle;
    }
    // Changed runs even for a finished entry, so its row shows the final state.
    Changed(e);
}

// A complete file is forgotten as incomplete; one that received nothing is deleted; the rest are
// recorded with how far they got.
void TDCCManager::NoteReceivedFile(const TDCCEntry& e)
{
    if (e.Complete()) {
        ForgetIncomplete(e.FilePath);
    } else if (e.StartOffset == 0 && e.Position == 0) {
        // Nothing arrived: no empty file is left behind.
        QFile::remove(QString::fromStdString(e.FilePath));
        ForgetIncomplete(e.FilePath);
    } else {
        RememberIncomplete(e.FilePath, e.Size, e.Position);
    }
}

void TDCCManager::CancelTransfer(TDCCEntry* e)
{
    if (!e || e->Finished)
        return;
    // The text "Cancelled" is kept out of the separate error line ReportEnd prints.
    if (e->Error.empty())
        e->Error = "Cancelled";
    if (e->File)
        e->File->close();
    CloseTransfer(e);
}

void TDCCManager::ReportEnd(TDCCEntry* e)
{
    const std::string name = FileNameOf(e->FilePath);
    const int64_t done = e->Done();
    // An unknown size counts as 100 percent.
    const int64_t percent = e->Size > 0 ? std::min(done, e->Size) * 100 / e->Size : 100;
    const double rate = e->RateKB(e->EndTick);
    const std::string rateText = rate < 0 ? std::string() : TwoDecimals(rate);
    // The 32-bit address goes out as a signed decimal; e.g. 3232235777 becomes -1062731519.
    const std::string address = std::to_string(static_cast<int32_t>(e->PeerAddress));
    TServerForm* server = ReportWindow(*e);
    // Event parameters are path;name;size;rate, the rate empty when unknown; failure events add
    // the bytes done and the percent.
    const std::string params = e->FilePath + ";" + name + ";" + std::to_string(e->Size) + ";" + rateText;
    // A receive is told as a GET from its sender and fires the receive events (DCCDONE and
    // DCCFAIL); a send as a SEND to its peer (DCCSENT and DCCSENDFAIL).
    const bool send = e->IsSend();
    const std::string what = send ? "DCC SEND of " + e->FilePath + " to " + e->Nick
                                  : "DCC GET of " + e->FilePath + " from " + e->Nick;
    // Completeness, not whether an error was set, decides between the success and failure events.
    if (!e->Complete()) {
        if (server) {
            server->FireEvent(send ? "ON DCCSENDFAIL" : "ON DCCFAIL",
                              params + ";" + std::to_string(done) + ";" + std::to_string(percent), "", address, e->Nick);
            if (!e->Error.empty() && e->Error != "Cancelled")
                server->Output.AddBmp(13, ColourOf(clError), "DCC: " + e->Error);
            server->Output.AddBmp(13, ColourOf(clError), what + " failed!");
        }
        return;
    }
    if (server) {
        server->FireEvent(send ? "ON DCCSENT" : "ON DCCDONE", params, "", address, e->Nick);
        server->Output.AddBmp(12, ColourOf(clStatus), what + " complete");
    }
}

// Starts a plain send of user.bio at offset 0 and offers it under our nick plus ".bio" with the
// entry's port and size. It returns true even when no server socket made the offer.
bool TDCCManager::SendBio(TServerForm* server, const std::string& nick, std::string* error)
{
    const std::string path = AppPath() + "user.bio";
    TDCCEntry* e = StartSend(TDCCEntry::dkSend, path, nick, 0, server, error);
    if (!e)
        return false;
    if (server && server->FSock)
        server->FSock->OfferDCCSend(nick, std::string(StripNick(server->MyNick())) + ".bio", false, e->ListeningPort,
                                    static_cast<uint64_t>(e->Size));
    return true;
}

// Finds an unfinished send still listening on this port for this nick, compared ignoring ASCII
// case; the first match wins.
TDCCEntry* TDCCManager::FindWaitingSend(int port, const std::string& nick) const
{
    for (const auto& e : FEntries)
        if (e->IsSend() && e->ListeningPort == port && e->State == TDCCEntry::dsListening && !e->Finished &&
            SameTextAscii(e->Nick, nick))
            return e.get();
    return nullptr;
}

// Same search for receives awaiting a resume answer, matched by the sender's port.
TDCCEntry* TDCCManager::FindWaitingReceive(int port, const std::string& nick) const
{
    for (const auto& e : FEntries)
        if (!e->IsSend() && e->PeerPort == port && e->State == TDCCEntry::dsResumeWait && !e->Finished &&
            SameTextAscii(e->Nick, nick))
            return e.get();
    return nullptr;
}

// True while an unfinished receive writes to exactly this path, by plain string comparison.
bool TDCCManager::Claimed(const std::string& path) const
{
    for (const auto& e : FEntries)
        if (!e->IsSend() && !e->Finished && e->FilePath == path)
            return true;
    return false;
}

void TDCCManager::ClearFinished()
{
    // Walking backwards means a removed row never shifts rows still to be visited.
    for (int row = static_cast<int>(FEntries.size()) - 1; row >= 0; --row) {
        if (!FEntries[size_t(row)]->Finished)
            continue;
        beginRemoveRows({}, row, row);
        FEntries.erase(FEntries.begin() + row);
        endRemoveRows();
    }
}

void TDCCManager::CancelRow(int row)
{
    // A row out of range gives a null entry, which CancelTransfer ignores.
    CancelTransfer(Entry(row));
}

bool TDCCManager::OpenFile(int row) const
{
    const TDCCEntry* e = Entry(row);
    // Only finished transfers open.
    return e && e->Finished && Platform().OpenDocument(e->FilePath);
}

bool TDCCManager::OpenFolder(int row) const
{
    const TDCCEntry* e = Entry(row);
    if (!e)
        return false;
    return Platform().OpenDocument(QFileInfo(QString::fromStdString(e->FilePath)).absolutePath().toStdString());
}

// Once a second, bytes leaving a send count as activity, each unfinished row repaints, and entries
// idle longer than StallTimeoutMs fail; a value of 0 or less turns this off. The timer stops when
// nothing is unfinished.
void TDCCManager::Tick()
{
    const int64_t now = NowMs();
    // By id: ending one transfer fires user events that may change the list.
    std::vector<uint64_t> stalled;
    bool underWay = false;
    for (const auto& e : FEntries) {
        if (e->Finished)
            continue;
        underWay = true;
        // A turbo send hears nothing back: bytes leaving count as activity as well.
        if (e->IsSend() && e->Socket && e->Socket->BytesWritten() != e->LastWritten) {
            e->LastWritten = e->Socket->BytesWritten();
            e->LastActivity = now;
        }
        Changed(e.get());
        if (StallTimeoutMs > 0 && now - e->LastActivity > StallTimeoutMs)
            stalled.push_back(e->Id);
    }
    for (const uint64_t id : stalled) {
        TDCCEntry* e = EntryById(id);
        if (!e || e->Finished)
            continue;
        // Everything of a turbo send has left: only the peer's close is missing.
        if (e->Kind == TDCCEntry::dkTSend && e->State == TDCCEntry::dsTransferring && e->Complete()) {
            CloseTransfer(e);
            continue;
        }
        // The reason follows the state the entry stalled in; e.g. a send still dsListening was
        // never reached by its peer.
        const char* why = e->State == TDCCEntry::dsListening    ? "the peer did not connect"
                          : e->State == TDCCEntry::dsResumeWait ? "the sender did not answer the resume request"
                          : e->State == TDCCEntry::dsConnecting ? "the connection could not be made"
                                                                : "nothing arrived for too long";
        Fail(e, std::string("Timed out: ") + why);
    }
    if (!underWay)
        FTimer.stop();
}

std::string TDCCManager::StatusText(const TDCCEntry& e) const
{
    const std::string copied = "(" + FormatByteSize(std::min(e.Done(), std::max<int64_t>(e.Size, e.Done()))) + " of " +
                               FormatByteSize(e.Size) + " copied)";
    if (e.Finished)
        return (e.Complete() ? "Finished transfer " : "Transfer stopped ") + copied;
    switch (e.State) {
    case TDCCEntry::dsListening: return "Waiting for " + e.Nick + " to connect " + copied;
    case TDCCEntry::dsConnecting: return "Connecting to " + DecodeIP(e.PeerAddress) + " " + copied;
    case TDCCEntry::dsProxy: return "Negotiating with the proxy " + copied;
    case TDCCEntry::dsResumeWait: return "Waiting for " + e.Nick + " to resume " + copied;
    default: break;
    }
    const double rate = e.RateKB(NowMs());
    std::string text;
    // Time left is the remaining bytes over the rate in bytes per second; e.g. 1048576 bytes left
    // at 512 KB/s give 2 for FormatDuration.
    if (e.Size > 0 && rate > 0)
        text = FormatDuration(static_cast<int64_t>(static_cast<double>(e.Size - e.Done()) / (rate * 1024.0))) + " ";
    return text + copied + " at " + FormatRate(std::max(rate, 0.0));
}

int TDCCManager::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FEntries.size());
}

int TDCCManager::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TDCCManager::data(const QModelIndex& index, int role) const
{
    const TDCCEntry* e = Entry(index.row());
    if (!e)
        return {};
    // The custom roles ignore the column; display text is built per column; other roles give
    // nothing.
    switch (role) {
    case PercentRole: return e->Percent();
    case SendRole: return e->IsSend();
    case FinishedRole: return e->Finished;
    case Qt::ToolTipRole: return QString::fromStdString(e->FilePath + (e->Error.empty() ? "" : "\n" + e->Error));
    case Qt::DisplayRole: break;
    default: return {};
    }
    const int64_t now = NowMs();
    switch (index.column()) {
    case colDirection: return e->IsSend() ? QStringLiteral("Upload") : QStringLiteral("Download");
    case colFile: return QString::fromStdString(FileNameOf(e->FilePath));
    case colNick: return QString::fromStdString(e->Nick);
    case colSize: return QString::fromStdString(FormatByteSize(e->Size));
    case colProgress: return QString::number(e->Percent()) + "%";
    case colRate: {
        const double rate = e->RateKB(now);
        return rate < 0 ? QString() : QString::fromStdString(FormatRate(rate));
    }
    case colTimeLeft: {
        const double rate = e->RateKB(now);
        if (e->Finished || rate <= 0 || e->Size <= 0)
            return QString();
        return QString::fromStdString(
            FormatDuration(static_cast<int64_t>(static_cast<double>(e->Size - e->Done()) / (rate * 1024.0))));
    }
    // A finished transfer with an error shows it after the status text.
    case colStatus: return QString::fromStdString(e->Error.empty() || !e->Finished ? StatusText(*e) : StatusText(*e) + " - " + e->Error);
    default: return {};
    }
}

QVariant TDCCManager::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* names[] = {"Direction", "File", "Nick", "Size", "Progress", "Rate", "Time left", "Status"};
    return section >= 0 && section < ColumnCount ? QString(names[section]) : QVariant();
}
