#pragma once

#include <QFont>
#include <QString>

class QPrinter;
class QWidget;

// Prints a heading and a text (one printed line per text line, further pages as needed).
void PrintText(QPrinter& printer, const QString& heading, const QString& text, const QFont& font);
// Asks for the printer first; nothing when the user cancels.
void PrintText(QWidget* parent, const QString& heading, const QString& text, const QFont& font);
