#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QListWidget;
class QSlider;
class QTimer;
class TMediaPlayer;

// The media player window: the model's list of files, play, pause, stop, next, add, remove and
// the volume; what plays now, paused or stopped, and where it is. Selecting a file makes it
// $mediafile.
class TMediaPlayerWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TMediaPlayerWindow(TMediaPlayer* player, QWidget* parent = nullptr);

    QListWidget* List() const { return FList; }
    QLabel* Status() const { return FStatus; }
    QSlider* VolumeSlider() const { return FVolume; }

private:
    void FillList();
    void ShowState();
    void AddClicked();

    QPointer<TMediaPlayer> FPlayer;
    QListWidget* FList;
    QLabel* FStatus;
    QSlider* FVolume;
    QTimer* FClock; // the position, while a file plays
};
