/*
 * Shows a TMediaPlayer model in a dialog: its files in a list, transport buttons, a volume slider
 * and a status line. Every control forwards to the model through a QPointer, so each action first
 * checks that the player still exists. The model's ListChanged and StateChanged signals bring the
 * view back in line through FillList and ShowState. While a file plays, a half-second timer calls
 * ShowState again so the position keeps moving. Updates made from code to the list and slider run
 * under signal blockers, so showing the model's state is never sent back to it as a user choice.
 */
#include "ui/dialogs/MediaPlayerWindow.h"

#include "app/MediaPlayer.h"
#include "settings/DataFolders.h"
#include "ui/platform/Icons.h"
#include "ui/platform/ScreenPlacement.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The list shows only the last path component; FillList puts the full path in the item's tooltip.
QString NameOf(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// 83000 ms as "1:23".
QString Clock(int64_t ms)
{
    // Integer division drops the milliseconds, so 83999 ms also gives "1:23". Minutes are never
    // folded into hours: 3723000 ms shows as "62:03".
    const int64_t seconds = ms / 1000;
    // The seconds field is padded to two decimal digits with '0', so 65000 ms gives "1:05" rather
    // than "1:5".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TMediaPlayerWindow::TMediaPlayerWindow(TMediaPlayer* player, QWidget* parent) : QDialog(parent), FPlayer(player)
{
    setObjectName(QStringLiteral("MediaPlayerWindow"));
    setWindowTitle(QStringLiteral("Media player"));
    setWindowIcon(NimbalIcon(icMedia));
    KeepToolPlacement(this);
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("lbMedia"));
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("lblNowPlaying"));
    FStatus->setWordWrap(true);
    FVolume = new QSlider(Qt::Horizontal, this);
    FVolume->setObjectName(QStringLiteral("tbVolume"));
    FVolume->setRange(0, 100);
    FVolume->setToolTip(QStringLiteral("Volume"));
    FClock = new QTimer(this);
    // Twice a second is enough for a clock that shows whole seconds; ShowState is the only place
    // that starts or stops the timer.
    FClock->setInterval(500);
    connect(FClock, &QTimer::timeout, this, &TMediaPlayerWindow::ShowState);

    auto* buttons = new QHBoxLayout;
    // Each button stores a pointer to a TMediaPlayer member and calls it on click. The lambda
    // captures the member pointer by value because the local lambda is gone once the constructor
    // returns.
    auto button = [&](const char* name, const QString& text, void (TMediaPlayer::*action)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, action] {
            if (FPlayer)
                (FPlayer->*action)();
        });
        buttons->addWidget(b);
        return b;
    };
    button("btnPlay", QStringLiteral("Play"), &TMediaPlayer::Play);
    button("btnPause", QStringLiteral("Pause"), &TMediaPlayer::Pause);
    button("btnStop", QStringLiteral("Stop"), &TMediaPlayer::Stop);
    button("btnNext", QStringLiteral("Next"), &TMediaPlayer::Next);
    buttons->addSpacing(12);
    auto* add = new QPushButton(QStringLiteral("Add..."), this);
    add->setObjectName(QStringLiteral("btnAdd"));
    connect(add, &QPushButton::clicked, this, &TMediaPlayerWindow::AddClicked);
    buttons->addWidget(add);
    auto* remove = new QPushButton(QStringLiteral("Remove"), this);
    remove->setObjectName(QStringLiteral("btnRemove"));
    remove->setToolTip(QStringLiteral("Takes a file you added off the list"));
    // The current row is passed as is, which Qt reports as -1 when no row is current.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (FPlayer)
            FPlayer->RemoveFile(FList->currentRow());
    });
    buttons->addWidget(remove);

    auto* volume = new QHBoxLayout;
    volume->addWidget(new QLabel(QStringLiteral("Volume:"), this));
    volume->addWidget(FVolume, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FList, 1);
    layout->addWidget(FStatus);
    layout->addLayout(volume);
    layout->addLayout(buttons);

    // ShowState sets the current row with signals blocked, so only a row the user picks reaches
    // Select.
    connect(FList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (FPlayer)
            FPlayer->Select(row);
    });
    connect(FList, &QListWidget::itemDoubleClicked, this, [this] {
        if (FPlayer)
            FPlayer->Play();
    });
    connect(FVolume, &QSlider::valueChanged, this, [this](int value) {
        if (FPlayer)
            FPlayer->SetVolume(value);
    });
    // With no player, nothing is connected and the window stays an empty list. FillList still
    // runs, so the list and status are drawn once at construction either way.
    if (FPlayer) {
        connect(FPlayer, &TMediaPlayer::ListChanged, this, &TMediaPlayerWindow::FillList);
        connect(FPlayer, &TMediaPlayer::StateChanged, this, &TMediaPlayerWindow::ShowState);
        FPlayer->Refresh();
    }
    FillList();
    resize(420, 360);
}

void TMediaPlayerWindow::FillList()
{
    // Without the blocker, clear() and the new items would emit currentRowChanged and call Select
    // with rows from a half-built list.
    const QSignalBlocker quiet(FList);
    FList->clear();
    if (!FPlayer)
        return;
    for (const std::string& path : FPlayer->Files()) {
        auto* item = new QListWidgetItem(NameOf(path), FList);
        item->setToolTip(QString::fromStdString(path));
    }
    // Clearing the list drops the selection, so ShowState puts back the model's selected row and
    // refreshes the status.
    ShowState();
}

void TMediaPlayerWindow::ShowState()
{
    if (!FPlayer)
        return;
    {
        const QSignalBlocker quiet(FList);
        FList->setCurrentRow(FPlayer->Selected());
    }
    {
        const QSignalBlocker quiet(FVolume);
        FVolume->setValue(FPlayer->Volume());
    }
    const TSoundPlayer::TState state = FPlayer->State();
    QString text;
    // The first case that applies wins: a problem message, then the file now playing, then the
    // empty-list hint, then the file count. For example, three files with nothing playing and no
    // problem give "3 files".
    if (!FPlayer->Problem().empty()) {
        text = QStringLiteral("Not played: ") + QString::fromStdString(FPlayer->Problem());
    } else if (!FPlayer->NowPlaying().empty()) {
        text = (state == TSoundPlayer::TState::Playing  ? QStringLiteral("Playing: ")
                : state == TSoundPlayer::TState::Paused ? QStringLiteral("Paused: ")
                                                        : QStringLiteral("Stopped: ")) +
               NameOf(FPlayer->NowPlaying());
        const int64_t position = FPlayer->Position();
        const int64_t duration = FPlayer->Duration();
        // A negative position shows no clock at all. The duration is added only when it is
        // positive, as in "Playing: a.mp3  1:23 / 3:05".
        if (position >= 0)
            text += QStringLiteral("  ") + Clock(position) + (duration > 0 ? QStringLiteral(" / ") + Clock(duration) : QString());
    } else if (FPlayer->Files().empty()) {
        text = QStringLiteral("No media files in ") + QDir::toNativeSeparators(QString::fromStdString(SoundPath())) +
               QStringLiteral(": add some with Add...");
    } else {
        text = QStringLiteral("%1 files").arg(FPlayer->Files().size());
    }
    // The position moves only while the file plays.
    if (state == TSoundPlayer::TState::Playing && FPlayer->Problem().empty()) {
        // QTimer::start restarts a running timer, so without this check every StateChanged during
        // playback would push the next tick back by a full interval.
        if (!FClock->isActive())
            FClock->start();
    } else {
        FClock->stop();
    }
    FStatus->setText(text);
}

void TMediaPlayerWindow::AddClicked()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Add media files"), QString::fromStdString(SoundPath()),
        QStringLiteral("Media files (*.wav *.mp3 *.ogg *.oga *.opus *.flac *.m4a *.aac *.wma *.mid *.midi);;All files (*)"));
    // The file dialog runs before this check, so files picked after the player has gone are
    // dropped.
    if (!FPlayer)
        return;
    for (const QString& file : files)
        FPlayer->AddFile(file.toStdString());
}
