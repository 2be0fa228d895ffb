#pragma once

#include <QObject>
#include <QTimer>

#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

// The URL catcher's list of web addresses, "urls.ini" in the program folder (section "URLs", a
// Count list, newest last, each address once). Addresses are caught in memory, the oldest
// dropped beyond MaxUrls; the file is written a few seconds after a change (so a channel full of
// links costs one write now and then) and when the catcher ends. Other programs' additions to
// the file are kept when it is written.
std::string UrlCatcherFile();

class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr size_t MaxUrls = 1000;
    static constexpr int WriteDelayMs = 5000;

    explicit TUrlCatcher(QObject* parent = nullptr);
    ~TUrlCatcher() override;

    void Add(const std::string& url);
    // Oldest first.
    std::vector<std::string> Urls();
    // Takes addresses off the list and writes the file at once; false (the file unchanged,
    // the addresses gone here) when it cannot be written.
    bool Remove(const std::vector<std::string>& urls);
    // Writes what was caught since the last write; true when nothing waits any more. A failed
    // write leaves the file as it was and is tried again later.
    bool Flush();
    bool WritePending() const { return !FPending.empty(); }

private:
    void Load();
    // Writes the file's list without gone, then what was caught here; false when it failed.
    bool WriteMerged(const std::unordered_set<std::string>& gone);
    // Appends an address not yet listed, dropping the oldest beyond MaxUrls.
    bool Keep(const std::string& url);

    std::string FFile; // the file the list was read from; empty until then
    std::deque<std::string> FUrls;
    std::unordered_set<std::string> FIndex;
    std::vector<std::string> FPending; // caught since the last write, oldest first
    QTimer FWriteTimer;
};
