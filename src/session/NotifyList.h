#pragma once

#include <QObject>
#include <QTimer>

#include <string>
#include <string_view>
#include <vector>

class TServerForm;

// The notify list of one server window: while connected it asks the server at an interval
// which of the watched nicks are online (ISON), compares the answer with the last one and
// reports who arrived on IRC and who left ("ON NOTIFY", "ON NOTIFYOFF"). The watched nicks
// are the owner's NotifyList entries; their Online flags mirror the last comparison for the
// main window's notify tree.
//
// A server that offers MONITOR (005 "MONITOR[=limit]") is told the nicks instead and reports
// arrivals and departures by itself (730/731); only nicks beyond its limit are still asked
// about with ISON.
class TNotifyList : public QObject
{
    Q_OBJECT
public:
    explicit TNotifyList(TServerForm* owner);

    // Reads [Notify] 1 ... Count when [Notify] Enabled (an empty list otherwise) and the
    // interval; a loaded list is emptied first.
    void Load(const std::string& profile);
    bool Loaded() const { return FLoaded; }
    // Starting also polls at once.
    void SetPolling(bool on);
    bool Polling() const { return FPolling; }
    void SetInterval(int seconds);
    int Interval() const { return FTimer.interval() / 1000; }
    // Who was online is forgotten, and a poll in progress with it.
    void ForgetOnline();
    // Numeric 303.
    void HandleIsonReply(std::string_view text);
    // The entries changed (NOTIFY): polling starts again, which asks at once.
    void Restart();
    // An ISON the user typed: its reply is shown as it is, not compared.
    int PendingManual = 0;
    // The next comparison that finds no one online says so.
    bool ReportEmpty = false;

    // One poll: the ISON lines it sends (each at most "ISON " and 500 characters).
    static std::vector<std::string> IsonLines(const std::vector<std::string>& nicks);
    const std::vector<std::string>& Online() const { return FOnline; }

    // "MONITOR + a,b" or "MONITOR - a,b" lines of at most 510 characters.
    static std::vector<std::string> MonitorLines(char sign, const std::vector<std::string>& nicks);
    // How many nicks the server watches for us: -1 without MONITOR, 0 without a limit.
    int MonitorLimit() const;
    // The nicks the server watches for us.
    const std::vector<std::string>& Monitored() const { return FMonitored; }
    // Numerics 730 to 734; false when the reply names nobody of the list (it is shown as it is).
    bool HandleMonitorReply(int numeric, std::string_view content);

private:
    void Poll();
    void Compare();
    void Report(const std::string& text);
    bool Watched(std::string_view nick) const;
    // Tells the server which nicks to watch (additions up to its limit, removals).
    void SyncMonitor();
    // The first report after login: nobody online is said once all answers are in.
    void EndFirstReport();
    void Arrived(const std::string& nick);
    void Left(const std::string& nick);

    TServerForm* FOwner;
    QTimer FTimer;
    bool FPolling = false;
    bool FLoaded = false;
    std::vector<std::string> FOnline;    // as the server spelled them
    std::vector<std::string> FCollected; // from the replies of the poll in progress
    int FLinesSent = 0;
    // Replies of the poll in progress. Counted per window: a program-wide counter would let
    // the polls of two connections complete each other's comparisons.
    int FReplies = 0;
    std::vector<std::string> FMonitored;      // sent with MONITOR + and not refused
    std::vector<std::string> FMonitorPending; // monitored, first answer not in yet
    bool FMonitorFull = false;                // the server refused more; asked again after a change
};
