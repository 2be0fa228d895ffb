#pragma once

#include "platform/SoundPlayer.h"

#include <QObject>

class QAudioOutput;
class QMediaPlayer;

// Plays sound files through Qt Multimedia on the default audio output. Without an audio device
// a file that can be read counts as played (silence is no error).
class TQtSoundPlayer : public QObject, public TSoundPlayer
{
    Q_OBJECT
public:
    explicit TQtSoundPlayer(QObject* parent = nullptr);
    ~TQtSoundPlayer() override;

    TState State() const override;
    void Stop() override;
    void Play(const std::string& path, TFailed failed) override;

private:
    void Failed(const std::string& reason, bool unsupported);
    QMediaPlayer* FPlayer;
    QAudioOutput* FOutput;
    TFailed FFailed;
};
