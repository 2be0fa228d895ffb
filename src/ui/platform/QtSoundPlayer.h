#pragma once

#include "platform/SoundPlayer.h"

#include <QObject>

class QAudioOutput;
class QMediaPlayer;

// Plays sound files through Qt Multimedia on the default audio output. Without an audio device
// a file that can be read counts as played (silence is no error). Built into the media module
// (libnimbal_media.so), which the program loads at the first sound through TModuleSoundPlayer,
// so the program itself does not link Qt Multimedia.
class TQtSoundPlayer : public QObject, public TSoundPlayer
{
    Q_OBJECT
public:
    explicit TQtSoundPlayer(QObject* parent = nullptr);
    ~TQtSoundPlayer() override;

    TState State() const override;
    void Stop() override;
    void Play(const std::string& path, TFailed failed) override;
    void Pause() override;
    void Resume() override;
    std::string Current() const override;
    int64_t Position() const override;
    int64_t Duration() const override;
    void SetVolume(int percent) override;

private:
    void Failed(const std::string& reason, bool unsupported);
    QMediaPlayer* FPlayer;
    QAudioOutput* FOutput;
    TFailed FFailed;
    std::string FCurrent;
};
