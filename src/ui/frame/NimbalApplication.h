#pragma once

#include <QApplication>

// The application object of the GUI: an error that escapes an event handler is shown in the
// active server window instead of ending the program.
class TNimbalApplication : public QApplication
{
    Q_OBJECT
public:
    TNimbalApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
