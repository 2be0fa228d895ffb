#include "commands/PlayFile.h"

#include "commands/Identifiers.h"
#include "commands/Interpreter.h"
#include "platform/Dialogs.h"
#include "session/ServerForm.h"
#include "settings/ColourScheme.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// A line longer than this is played in parts: each part still goes out whole (long messages
// are split for the wire anyway), and no line can make the player hold much of a file.
constexpr qint64 kMaxPlayedLine = 64 * 1024;

class TPlayer
{
public:
    TPlayer(TServerForm* server, std::string audience, const QString& path)
        : FServer(server), FAudience(std::move(audience)), FFile(path)
    {
        FTimer.setInterval(1000);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    }

    bool Open() { return FFile.open(QIODevice::ReadOnly); }
    void Start() { FTimer.start(); }
    void Pause()
    {
        FTimer.stop();
        FPaused = true;
    }
    void Resume()
    {
        FTimer.start();
        FPaused = false;
    }
    bool Paused() const { return FPaused; }

private:
    void Tick();

    QPointer<TServerForm> FServer;
    std::string FAudience;
    QFile FFile;
    QTimer FTimer;
    bool FPaused = false;
};

// The one player; never destroyed at exit, when the event loop it uses is gone.
TPlayer*& Current()
{
    static TPlayer* player = nullptr;
    return player;
}

void Finish()
{
    // Not from inside the player's own tick: it goes after the tick has returned.
    TPlayer* player = std::exchange(Current(), nullptr);
    player->Pause();
    QTimer::singleShot(0, [player] { delete player; });
}

void TPlayer::Tick()
{
    if (!FServer || FFile.atEnd()) {
        FTimer.stop();
        Finish();
        return;
    }
    QByteArray line = FFile.readLine(kMaxPlayedLine);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    TServerForm* server = FServer;
    const std::string text(line.constData(), size_t(line.size()));
    server->Interpreter->RunOutermost([&] { server->Interpreter->ExecuteLine(FAudience, text, false); });
    if (Current() == this && FFile.atEnd()) {
        FTimer.stop();
        Finish();
    }
}

} // namespace

void TPlayFile::Play(const TVarInfo& context, const std::string& file)
{
    if (Current()) {
        Dialogs().ShowMessage("A file is currently being played. Use /PLAYSTOP to reset");
        return;
    }
    TServerForm* server = context.ServerWindow;
    auto player = std::make_unique<TPlayer>(server, context.Audience, QString::fromStdString(CommandFilePath(file)));
    if (file.empty() || !player->Open()) {
        server->Output.AddBmp(13, ColourOf(clError), "File not found: " + file);
        return;
    }
    Current() = player.release();
    Current()->Start();
}

void TPlayFile::Pause()
{
    if (Current())
        Current()->Pause();
}

void TPlayFile::Resume()
{
    if (Current())
        Current()->Resume();
}

void TPlayFile::Stop()
{
    if (Current())
        Finish();
}

bool TPlayFile::Playing()
{
    return Current() != nullptr;
}

bool TPlayFile::Paused()
{
    return Current() && Current()->Paused();
}
