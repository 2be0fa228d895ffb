/*
 * Runs the program as a headless child process with a fresh temporary home folder, feeding it
 * typed lines on standard input and splitting its standard output into a list of lines. Tests
 * write the profile and launch file into that home before Start, then poll the collected lines
 * with WaitFor, Has or Count, and finish with Exit or Terminate. Lines only arrive while the event
 * loop runs, which QTest::qWaitFor does between checks. When CaptureErrors is set before Start,
 * standard error is split into its own list in the same way.
 */
#include "HeadlessClient.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QTest>

THeadlessClient::THeadlessClient()
{
    // Output is collected only when the event loop delivers this signal, so a test that never
    // waits sees no new lines.
    QObject::connect(&FProcess, &QProcess::readyReadStandardOutput, [this] { Read(); });
}

THeadlessClient::~THeadlessClient()
{
    // A stop is tried only if the child still runs: SIGTERM first, a kill after ten seconds, then
    // a final wait, so the child is gone before FProcess and the temporary home are destroyed.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

void THeadlessClient::WriteFile(const std::string& name, const std::string& bytes) const
{
    // WriteOnly truncates an existing file; if the file cannot be opened, nothing is written and
    // no error is reported.
    QFile f(FHome.path() + QLatin1Char('/') + QString::fromStdString(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes.data(), qint64(bytes.size()));
}

std::string THeadlessClient::WriteLaunchFile(const std::string& host, int port, const std::string& channel) const
{
    std::string text = "SERVER=" + host + "\nPORT=" + std::to_string(port) + "\n";
    if (!channel.empty())
        text += "CHANNEL=" + channel + "\n";
    WriteFile("go.nil", text);
    // Home already ends in "/", so this is the path of the file just written, ready to pass to
    // Start.
    return Home() + "go.nil";
}

bool THeadlessClient::Start(const std::vector<std::string>& arguments)
{
    // The fixed headless and home arguments come first and the caller's arguments follow them.
    QStringList args{QStringLiteral("--headless"), QStringLiteral("--home"), FHome.path()};
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    // SeparateChannels lets stderr be read here, while ForwardedErrorChannel passes it straight to
    // the test's own stderr.
    FProcess.setProcessChannelMode(CaptureErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    if (CaptureErrors)
        QObject::connect(&FProcess, &QProcess::readyReadStandardError, [this] {
            FPendingErrors += FProcess.readAllStandardError();
            int nl;
            // A partial line stays in FPendingErrors until its newline arrives.
            while ((nl = FPendingErrors.indexOf('\n')) >= 0) {
                FErrors.push_back(FPendingErrors.left(nl).toStdString());
                FPendingErrors.remove(0, nl + 1);
            }
        });
    FProcess.start(QStringLiteral(NIMBAL_BINARY), args);
    // This only confirms that the process was launched, not that the program is ready for input.
    return FProcess.waitForStarted(30000);
}

void THeadlessClient::Read()
{
    // For example, buffered "a\tb\nc" adds "a\tb" to FLines and keeps "c" until its newline
    // arrives; a carriage return, if any, stays in the line.
    FPending += FProcess.readAllStandardOutput();
    int nl;
    while ((nl = FPending.indexOf('\n')) >= 0) {
        FLines.push_back(FPending.left(nl).toStdString());
        FPending.remove(0, nl + 1);
    }
}

void THeadlessClient::Type(const std::string& line)
{
    FProcess.write(QByteArray::fromStdString(line + "\n"));
}

// With a window given, the part of the line before the first tab must equal it exactly, and the
// text is searched only after that tab. A line without a tab is compared and searched as a whole.
bool THeadlessClient::Has(const std::string& text, const std::string& window) const
{
    for (const std::string& line : FLines) {
        const size_t tab = line.find('\t');
        if (!window.empty() && line.substr(0, tab) != window)
            continue;
        if (line.find(text, tab == std::string::npos ? 0 : tab + 1) != std::string::npos)
            return true;
    }
    return false;
}

size_t THeadlessClient::Count(const std::string& text) const
{
    // Unlike Has, this searches the whole line, window prefix included.
    return size_t(std::count_if(FLines.begin(), FLines.end(),
                                [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

bool THeadlessClient::WaitFor(const std::string& text, const std::string& window, int timeoutMs)
{
    // Returns false if the time runs out.
    return QTest::qWaitFor([&] { return Has(text, window); }, timeoutMs);
}

// FErrors only fills when CaptureErrors was set before Start, so otherwise this always times out.
bool THeadlessClient::WaitForError(const std::string& text, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            return std::any_of(FErrors.begin(), FErrors.end(),
                               [&](const std::string& l) { return l.find(text) != std::string::npos; });
        },
        timeoutMs);
}

int THeadlessClient::Terminate()
{
    FProcess.terminate();
    // On a timeout the child may still be running; the destructor stops it.
    if (!FProcess.waitForFinished(30000))
        return -1;
    // Collects output that came in after the last event-loop pass.
    Read();
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
}

bool THeadlessClient::Exit()
{
    Type("/exit");
    if (!FProcess.waitForFinished(30000))
        return false;
    Read();
    return FProcess.exitStatus() == QProcess::NormalExit && FProcess.exitCode() == 0;
}

std::string THeadlessClient::Transcript() const
{
    // An unfinished trailing line in FPending is not included.
    std::string all;
    for (const std::string& l : FLines)
        all += l + "\n";
    return all;
}
