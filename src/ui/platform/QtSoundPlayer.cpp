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
        else if (status == QMediaPlayer::EndOfMedia)
            FFailed = nullptr;
    });
}

TQtSoundPlayer::~TQtSoundPlayer()
{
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
    FPlayer->stop();
    FPlayer->setSource(QUrl());
}

void TQtSoundPlayer::Play(const std::string& path, TFailed failed)
{
    Stop();
    const std::string reason = UnreadableReason(path);
    if (!reason.empty()) {
        if (failed)
            failed(reason, false);
        return;
    }
    // Nothing to play on: the request is done, as if it had been heard.
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    FFailed = std::move(failed);
    FPlayer->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    FPlayer->play();
}

void TQtSoundPlayer::Failed(const std::string& reason, bool unsupported)
{
    // One report per file: the player may announce the same failure twice.
    TFailed failed = std::move(FFailed);
    FFailed = nullptr;
    if (failed)
        failed(reason, unsupported);
}
