#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

// The real program, headless, in a program folder of its own: what it prints is collected
// line by line ("window<TAB>text"), and lines can be typed into it.
class THeadlessClient
{
public:
    THeadlessClient();
    ~THeadlessClient();

    // Writes a file into the program folder before the start.
    void WriteFile(const std::string& name, const std::string& bytes) const;
    // Writes the launch file "go.nil" (server, port, optionally a channel) and returns its path.
    std::string WriteLaunchFile(const std::string& host, int port, const std::string& channel = "") const;
    std::string Home() const { return FHome.path().toStdString() + "/"; }

    bool Start(const std::vector<std::string>& arguments = {});
    // Set before Start: standard error is collected (ErrorLines) instead of passed on.
    bool CaptureErrors = false;
    const std::vector<std::string>& ErrorLines() const { return FErrors; }
    bool WaitForError(const std::string& text, int timeoutMs = 30000);
    // Sends SIGTERM and waits; the exit code, or -1 when it did not end by itself.
    int Terminate();
    // "NAME<TAB>TEXT", or a line for the active window.
    void Type(const std::string& line);
    // Waits until a printed line contains the text (optionally in the named window).
    bool WaitFor(const std::string& text, const std::string& window = "", int timeoutMs = 30000);
    bool Has(const std::string& text, const std::string& window = "") const;
    // How many printed lines contain the text.
    size_t Count(const std::string& text) const;
    // Ends the program with /exit and waits; true when it stopped by itself with code 0.
    bool Exit();
    const std::vector<std::string>& Output() const { return FLines; }
    qint64 Pid() const { return FProcess.processId(); }
    std::string Transcript() const;

private:
    void Read();

    QTemporaryDir FHome;
    QProcess FProcess;
    QByteArray FPending;
    std::vector<std::string> FLines;
    QByteArray FPendingErrors;
    std::vector<std::string> FErrors;
};
