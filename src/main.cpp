/*
 * Starts the program either as a windowless front on a bare QCoreApplication or as the windowed
 * client. Options are read twice. A plain scan of argv picks the path before any application
 * object exists, then QCommandLineParser reads them properly, setting the program folder and the
 * update check as side effects. The windowed path prepares the data folders and hands off to a
 * copy already running there. Otherwise it installs the dialog, platform and sound services and
 * runs the form and main window until the event loop ends. It then removes the services and stores
 * the data folders.
 */
#include "Version.h"
#include "app/HeadlessFront.h"
#include "app/LocalServices.h"
#include "app/MainForm.h"
#include "app/SignalWatcher.h"
#include "app/SingleInstance.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "platform/SoundPlayer.h"
#include "services/DesktopNotifier.h"
#include "services/StatusBus.h"
#include "settings/ColourScheme.h"
#include "settings/DataFolders.h"
#include "ui/frame/MainWindow.h"
#include "ui/frame/NimbalApplication.h"
#include "ui/platform/Icons.h"
#include "ui/platform/LazyIconStyle.h"
#include "ui/platform/QtDialogs.h"
#include "ui/platform/QtPlatform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Exact byte match against each argument after the program name, so it can run before any
// application object exists, when QCommandLineParser cannot be used yet.
bool HasArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

struct TOptions
{
    bool Headless = false;
    bool Quiet = false;
    std::string Launch;
};

// Needs the application object, since process() reads its arguments; for --help, --version or an
// unknown option, process() ends the program itself.
TOptions ParseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(NIMBAL_PRODUCT " - a desktop IRC client"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("headless"), QStringLiteral("Run without windows (bots, file servers).")});
    parser.addOption({QStringLiteral("check-updates"),
                      QStringLiteral("Headless: look for a newer version at start (as the program with windows does).")});
    parser.addOption({QStringLiteral("quiet"),
                      QStringLiteral("Headless: print only errors (on standard error), not every window's lines.")});
    parser.addOption({QStringLiteral("home"), QStringLiteral("Use DIR as the program folder."), QStringLiteral("DIR")});
    parser.addPositionalArgument(QStringLiteral("launchfile"), QStringLiteral("A launch file to connect with."),
                                 QStringLiteral("[LAUNCHFILE]"));
    parser.process(app);
    // The folder is set here, before main calls InitDataFolders.
    if (parser.isSet(QStringLiteral("home")))
        SetAppPath(parser.value(QStringLiteral("home")).toStdString());
    TOptions options;
    options.Headless = parser.isSet(QStringLiteral("headless"));
    options.Quiet = parser.isSet(QStringLiteral("quiet"));
    // The windowed program always checks for updates; the headless one does only when
    // --check-updates is given.
    TLocalServices::CheckForUpdates = !options.Headless || parser.isSet(QStringLiteral("check-updates"));
    // Only the first positional argument is used; any further ones are ignored.
    if (!parser.positionalArguments().isEmpty())
        options.Launch = AbsoluteLaunch(parser.positionalArguments().first().toStdString());
    return options;
}

// For the start-up benchmark: reports the first painted frame on standard output and closes.
class TExitAfterFirstPaint : public QObject
{
public:
    // Parented to the window, so it is deleted together with it and never needs deleting by hand.
    explicit TExitAfterFirstPaint(QWidget* window) : QObject(window), FWindow(window) { window->installEventFilter(this); }

    // Returns false so the paint still reaches the window; FDone makes only the first paint count.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FWindow && event->type() == QEvent::Paint && !FDone) {
            FDone = true;
            // Once this paint is on its way to the screen.
            QTimer::singleShot(0, FWindow, [this] {
                std::printf("painted\n");
                std::fflush(stdout);
                FWindow->close();
            });
        }
        return false;
    }

private:
    QWidget* FWindow;
    bool FDone = false;
};

void SetNames()
{
    QCoreApplication::setApplicationName(QStringLiteral(NIMBAL_PRODUCT));
    QCoreApplication::setApplicationVersion(QStringLiteral(NIMBAL_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("Nimbal"));
}

} // namespace

int main(int argc, char** argv)
{
    TLocalServices::PublishOnBus = true;
    // The headless program must not need a display, so it never creates a QApplication.
    if (HasArgument(argc, argv, "--headless") || HasArgument(argc, argv, "--version") ||
        HasArgument(argc, argv, "-v") || HasArgument(argc, argv, "--help") || HasArgument(argc, argv, "-h")) {
        // Help and version runs take this path too, so none of them needs a display.
        QCoreApplication app(argc, argv);
        SetNames();
        TOptions options = ParseOptions(app);
        THeadlessFront front;
        front.Quiet = options.Quiet;
        // A failed start ends with exit code 1 before the event loop runs.
        if (!front.Start(options.Launch))
            return 1;
        return app.exec();
    }

    TNimbalApplication app(argc, argv);
    SetNames();
    UseLazyStandardIcons();
    QApplication::setWindowIcon(ProgramIcon());
    TOptions options = ParseOptions(app);
    std::string error;
    // A failure is reported on standard error and ends with code 1 before any window exists.
    if (!InitDataFolders(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // One window per program folder: a copy already running there opens what was asked for.
    if (HandToRunningCopy(options.Launch))
        return 0;
    LoadColourScheme();
    TQtDialogs dialogs;
    TQtPlatform platform;
    // Qt Multimedia is loaded at the first sound, not at start.
    TModuleSoundPlayer player(SoundModulePaths());
    // These services point at locals of main, so they are set back to null at the end before those
    // locals are destroyed.
    SetDialogs(&dialogs);
    SetPlatform(&platform);
    SetSoundPlayer(&player);
    int rc = 0;
    {
        // Outlives the form, whose windows tell it what was seen as they close.
        TDesktopNotifier notifier;
        TMainForm form;
        form.Create();
        form.SetNotifier(&notifier);
        TMainWindow window(&form);
        window.SetLaunchFile(options.Launch);
        window.show();
        // Set only for the start-up benchmark; the filter is owned by the window.
        if (qEnvironmentVariableIsSet("NIMBAL_BENCH_EXIT_AFTER_PAINT"))
            new TExitAfterFirstPaint(&window);
        // A polite kill closes the window like the user would, so settings are still written back.
        TSignalWatcher signals;
        QObject::connect(&signals, &TSignalWatcher::StopRequested, &window, &QWidget::close);
        // On a launch request, opens the launch file if one came with it, then raises the window
        // in every case.
        TStatusBus::OpenHandler = [&](const std::string& launch) {
            if (!launch.empty())
                OpenLaunch(form, launch);
            window.BringForward();
        };
        rc = app.exec();
        // The handler captures form and window by reference, so it is cleared before they go out
        // of scope.
        TStatusBus::OpenHandler = nullptr;
    }
    SetSoundPlayer(nullptr);
    SetDialogs(nullptr);
    SetPlatform(nullptr);
    // Runs only after the block has ended, so the form and its windows are already gone.
    StoreDataFolders();
    return rc;
}
