/*
 * Runs every event through a try block, so an exception from any handler becomes an error report
 * through the main form instead of escaping Qt's event loop.
 */
#include "ui/frame/NimbalApplication.h"

#include "app/MainForm.h"

#include <exception>

TNimbalApplication::TNimbalApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool TNimbalApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (TMainForm* main = TMainForm::Instance())
            main->ReportError(e.what());
    } catch (...) {
        if (TMainForm* main = TMainForm::Instance())
            main->ReportError("Unknown error");
    }
    // Reached only after a caught exception; false tells Qt the event was not handled.
    return false;
}
