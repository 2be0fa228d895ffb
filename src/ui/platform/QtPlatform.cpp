/*
 * Implements the desktop services with Qt: opening documents through the desktop's URL handlers,
 * the clipboard, the tray check and sounds. SystemSound maps each kind of sound to sound-theme
 * event names and plays them through TEventSounds. TEventSounds resolves libcanberra's functions
 * at run time on first use. When nothing plays, SystemSound falls back to the bell.
 */
#include "ui/platform/QtPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLibrary>
#include <QSystemTrayIcon>
#include <QUrl>

#include <cstdint>
#include <initializer_list>

bool TQtPlatform::OpenDocument(const std::string& target)
{
    const QString text = QString::fromStdString(target);
    // An existing path becomes a file URL, so a name with spaces or '#' is not read as URL syntax;
    // anything else, such as a web address, is parsed as a URL.
    const QUrl url = QFileInfo::exists(text) ? QUrl::fromLocalFile(text) : QUrl(text);
    return url.isValid() && QDesktopServices::openUrl(url);
}

namespace {

// The event sound service: its library is loaded once, at the first sound of a kind.
class TEventSounds
{
public:
    // Plays the first of the theme's events that it has; false when none could be played.
    bool Play(std::initializer_list<const char*> events)
    {
        if (!Load())
            return false;
        for (const char* event : events)
            if (FPlay(FContext, 0, "event.id", event, static_cast<const char*>(nullptr)) == 0)
                return true;
        return false;
    }

private:
    using TCreate = int (*)(void** context);
    using TPlay = int (*)(void* context, uint32_t id, ...);

    bool Load()
    {
        // Loading is tried only once: after a failure, every later sound goes straight to the bell
        // without reopening the library.
        if (FTried)
            return FContext != nullptr;
        FTried = true;
        FLibrary.setFileNameAndVersion(QStringLiteral("canberra"), 0);
        const auto create = reinterpret_cast<TCreate>(FLibrary.resolve("ca_context_create"));
        FPlay = reinterpret_cast<TPlay>(FLibrary.resolve("ca_context_play"));
        if (!create || !FPlay || create(&FContext) != 0)
            FContext = nullptr;
        return FContext != nullptr;
    }

    QLibrary FLibrary;
    TPlay FPlay = nullptr;
    void* FContext = nullptr;
    bool FTried = false;
};

} // namespace

void TQtPlatform::Beep()
{
    QApplication::beep();
}

void TQtPlatform::SystemSound(TSound sound)
{
    static TEventSounds sounds;
    bool played = false;
    switch (sound) {
    // Simple never tries the theme and always beeps.
    case TSound::Simple: break;
    case TSound::Default: played = sounds.Play({"bell"}); break;
    case TSound::Error: played = sounds.Play({"dialog-error"}); break;
    case TSound::Question: played = sounds.Play({"dialog-question", "dialog-information"}); break;
    case TSound::Warning: played = sounds.Play({"dialog-warning"}); break;
    case TSound::Information: played = sounds.Play({"dialog-information"}); break;
    }
    if (!played)
        Beep();
}

std::string TQtPlatform::ClipboardText()
{
    return QApplication::clipboard()->text().toStdString();
}

void TQtPlatform::SetClipboardText(const std::string& text)
{
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

bool TQtPlatform::HasNotificationArea()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
