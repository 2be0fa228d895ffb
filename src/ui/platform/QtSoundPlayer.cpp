#include "ui/platform/QtSoundPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {

// Qt picks its media backend when the first player is made. The FFmpeg one ships with Qt
// Multimedia itself; the GStreamer one crashes where GStreamer's own plug-ins are missing.
QObject* ChooseBackend(QObject* parent)
{
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return parent;
}

} // namespace

TQtSoundPlayer::TQtSoundPlayer(QObject* parent)
    : QObject(ChooseBackend(parent)), FPlayer(new QMediaPlayer(this)), FOutput(new QAudioOutput(this))
{
    FPlayer->setAudioOutput(FOutput);
    connect(FPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        const bool unsupported = error == QMediaPlayer::FormatError;
        Failed(text.isEmpty() ? std::string("the file cannot be played") : text.toStdString(), unsupported);
    });
    connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            Failed("the file is not a media file that can be played", true);
        else if (status == QMediaPlayer::EndOfMedia) {
            FFailed = nullptr;
            FCurrent.clear();
            NotifyState(true);
        }
    });
    connect(FPlayer, &QMediaPlayer::playbackStateChanged, this, [this] { NotifyState(); });
}

TQtSoundPlayer::~TQtSoundPlayer()
{
    SetStateChanged(nullptr);
    FFailed = nullptr;
    FPlayer->stop();
}

TSoundPlayer::TState TQtSoundPlayer::State() const
{
    switch (FPlayer->playbackState()) {
    case QMediaPlayer::PlayingState:
        return TState::Playing;
    case QMediaPlayer::PausedState:
        return TState::Paused;
    default:
        return TState::Stopped;
    }
}

void TQtSoundPlayer::Stop()
{
    FFailed = nullptr;
    const bool wasPlaying = !FCurrent.empty();
    FCurrent.clear();
    FPlayer->stop();
    FPlayer->setSource(QUrl());
    if (wasPlaying)
        NotifyState();
}

void TQtSoundPlayer::Pause()
{
    if (FPlayer->playbackState() == QMediaPlayer::PlayingState)
        FPlayer->pause();
}

void TQtSoundPlayer::Resume()
{
    if (FPlayer->playbackState() == QMediaPlayer::PausedState)
        FPlayer->play();
}

std::string TQtSoundPlayer::Current() const
{
    return FCurrent;
}

int64_t TQtSoundPlayer::Position() const
{
    return FCurrent.empty() ? -1 : FPlayer->position();
}

int64_t TQtSoundPlayer::Duration() const
{
    const qint64 duration = FPlayer->duration();
    return FCurrent.empty() || duration <= 0 ? -1 : duration;
}

void TQtSoundPlayer::SetVolume(int percent)
{
    TSoundPlayer::SetVolume(percent);
    FOutput->setVolume(float(Volume()) / 100.0f);
}

void TQtSoundPlayer::Play(const std::string& path, TFailed failed)
{
    // TModuleSoundPlayer hands over only files that can be read.
    Stop();
    // Nothing to play on: the request is done, as if it had been heard.
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    FFailed = std::move(failed);
    FCurrent = path;
    FPlayer->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    FPlayer->play();
    NotifyState();
}

void TQtSoundPlayer::Failed(const std::string& reason, bool unsupported)
{
    if (!FCurrent.empty()) {
        FCurrent.clear();
        NotifyState();
    }
    // One report per file: the player may announce the same failure twice.
    TFailed failed = std::move(FFailed);
    FFailed = nullptr;
    if (failed)
        failed(reason, unsupported);
}

// The media module's entry point (TModuleSoundPlayer finds it by name).
extern "C" Q_DECL_EXPORT TSoundPlayer* NimbalCreateSoundPlayer(int version)
{
    return version == SoundModuleVersion ? new TQtSoundPlayer : nullptr;
}
