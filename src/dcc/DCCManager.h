#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFile;
class TServerForm;
class TSockets;

// One file transfer, in either direction.
struct TDCCEntry
{
    enum TKind : uint8_t { dkSend = 0, dkTSend = 1, dkReceive = 2, dkTReceive = 3 };
    enum TState : uint8_t {
        dsIdle = 0,
        dsConnecting = 1,
        dsTransferring = 2,
        dsListening = 3,
        dsResumeWait = 4, // a receive that asked the sender to resume and waits for its ACCEPT
        dsProxy = 5,
    };

    TDCCEntry();
    ~TDCCEntry();

    std::string Nick;
    std::string ServerHost; // "<none>" when the connection was not established
    QPointer<TServerForm> ServerWindow;
    std::string FilePath;
    uint32_t PeerAddress = 0; // first octet most significant
    int PeerPort = 0;
    int ListeningPort = 0;
    TSockets* Socket = nullptr;
    uint8_t State = dsIdle;
    uint8_t Kind = dkSend;
    int64_t Size = 0;
    int64_t Position = 0;     // bytes of the file sent (queued) or written so far, from its start
    int64_t StartOffset = 0;  // where this transfer started (0 or the resume position)
    int64_t Acknowledged = 0; // SEND: bytes the peer confirmed
    int64_t StartTick = 0;    // ms; reset when the connection is made
    int64_t EndTick = 0;
    int64_t LastActivity = 0;
    std::unique_ptr<QFile> File;
    bool Finished = false;
    // Why it stopped early, in words for the user (disk full, peer silent ...).
    std::string Error;

    bool IsSend() const { return Kind == dkSend || Kind == dkTSend; }
    bool IsFast() const { return Kind == dkTSend || Kind == dkTReceive; }
    // Bytes that reached the other side (sends) or the disk (receives).
    int64_t Done() const;
    bool Complete() const { return Done() >= Size; }
    int Percent() const;
    // KB per second over this connection's own bytes; negative before any time passed.
    double RateKB(int64_t now) const;

    std::string AckBytes; // a SEND's acknowledgement bytes not yet complete
    bool CloseScheduled = false;
    // Unique for the life of the process: a timer finds its entry by this, never by an
    // address a newer entry may have taken.
    uint64_t Id = 0;
    // A SEND's bytes handed to the system when the manager last looked (stall detection).
    int64_t LastWritten = 0;
    // A receive that waits for its sender: connecting, or asking it to resume.
    bool Pending() const;
};

// The process-wide list of transfers: starts, runs and ends them, and is the model the DCC
// manager window shows (one row per transfer, in the order they were started; finished ones
// stay until cleared).
class TDCCManager : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum TColumn { colDirection, colFile, colNick, colSize, colProgress, colRate, colTimeLeft, colStatus, ColumnCount };
    // Roles beyond Qt's: the percentage (int), whether the row is a send (bool), finished.
    enum TRole { PercentRole = Qt::UserRole + 1, SendRole, FinishedRole };

    explicit TDCCManager(QObject* parent = nullptr);
    ~TDCCManager() override;

    // Registers an outgoing transfer listening on a free port; nullptr (and why in error) when
    // the file cannot be read or no port can be opened.
    TDCCEntry* StartSend(int kind, const std::string& path, const std::string& nick, int64_t offset,
                         TServerForm* server, std::string* error = nullptr);
    // Connects to the sender; once connected it writes to path from offset on (an existing
    // file is cut there; offset 0 starts it empty), so an offer that never connects leaves
    // nothing on disk. Makes room among the pending receives (see PendingPerNick).
    TDCCEntry* StartReceive(int kind, uint32_t address, int port, int64_t size, int64_t offset, TServerForm* server,
                            const std::string& nick, const std::string& path);
    // A receive that continues an existing file: registered now, connected when the sender
    // accepts (Resume).
    TDCCEntry* PrepareResume(int kind, uint32_t address, int port, int64_t size, int64_t offset, TServerForm* server,
                             const std::string& nick, const std::string& path);
    // The sender accepted: the receive connects and continues at offset (a file that no longer
    // reaches the offset fails the transfer once connected).
    bool Resume(TDCCEntry* entry);
    void CloseTransfer(TDCCEntry* entry);
    void CancelTransfer(TDCCEntry* entry);
    // BIO SEND: our bio file to nick; false (and why) when there is none.
    bool SendBio(TServerForm* server, const std::string& nick, std::string* error = nullptr);

    // The send waiting on port for nick (RESUME), the receive waiting on port (ACCEPT).
    TDCCEntry* FindWaitingSend(int port, const std::string& nick) const;
    TDCCEntry* FindWaitingReceive(int port, const std::string& nick) const;
    // Whether an unfinished receive writes (or will write) path.
    bool Claimed(const std::string& path) const;

    const std::vector<std::unique_ptr<TDCCEntry>>& Entries() const { return FEntries; }
    TDCCEntry* Entry(int row) const;
    TDCCEntry* EntryById(uint64_t id) const;
    int RowOf(const TDCCEntry* entry) const;
    // "Clear completed/inactive jobs".
    void ClearFinished();
    void CancelRow(int row);
    bool OpenFile(int row) const;
    bool OpenFolder(int row) const;
    // The second line of a row: "Finished transfer (...)", or time left, copied and rate.
    std::string StatusText(const TDCCEntry& entry) const;
    // Asks the window to show itself (unless the profile says otherwise).
    void RequestShow() { Q_EMIT ShowRequested(); }

    // The once-a-second check of rates and stalls runs only while a transfer is under way.
    bool Ticking() const { return FTimer.isActive(); }
    // A transfer with nothing moving for this long ends (a peer that never acknowledges,
    // never connects or never answers a resume).
    int64_t StallTimeoutMs = 5 * 60 * 1000;
    // Unconfirmed bytes a SEND may have on the way; the peer confirms as it writes.
    int64_t SendWindow = 4 << 20;
    // Receives waiting for their sender, per nick and in all: offers are cheap to make, each
    // holds a socket, so the oldest waiting one gives way to a new one.
    int PendingPerNick = 5;
    int PendingInAll = 50;
    // Finished entries kept in the list; the oldest go first beyond this.
    int KeepFinished = 500;
    // A receive that has everything waits this long for its sender to close.
    int CloseDelayMs = 5000;

    static int64_t NowMs();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void ShowRequested();
    // An entry was added, changed state or finished.
    void EntryChanged(TDCCEntry* entry);

private:
    std::unique_ptr<TDCCEntry> NewEntry(int kind, const std::string& nick, TServerForm* server,
                                        const std::string& path) const;
    TDCCEntry* Add(std::unique_ptr<TDCCEntry> entry);
    TSockets* MakeSocket(TDCCEntry* entry);
    void Pump(TDCCEntry* entry);
    void DataAvailable(TDCCEntry* entry);
    void ReadAcknowledgements(TDCCEntry* entry);
    void ReadFileData(TDCCEntry* entry);
    void Fail(TDCCEntry* entry, const std::string& why);
    void ReportEnd(TDCCEntry* entry);
    void Tick();
    void Changed(TDCCEntry* entry);
    bool OpenForWriting(TDCCEntry* entry, std::string* error);
    void MakeRoomForPending(const std::string& nick);
    void TrimFinished();
    void ReceiveConnected(TDCCEntry* entry);
    // A receive ended: its file is forgotten (complete), removed (empty) or remembered as ours
    // to continue.
    void NoteReceivedFile(const TDCCEntry& entry);

    std::vector<std::unique_ptr<TDCCEntry>> FEntries;
    QTimer FTimer;
    std::vector<char> FBuffer;
    uint64_t FNextId = 1;
};

// A transfer rate given in KB per second as the list shows it: "512.00 KB/s", "3.25 MB/s",
// "1.10 GB/s".
std::string FormatRate(double kbPerSecond);

// The installed manager: the latest constructed one that still lives, else one made on first
// use that lives as long as the application.
TDCCManager& DCCManager();
