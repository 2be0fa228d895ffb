#pragma once

#include <QFont>
#include <QString>

class QWidget;

// Prints a heading and a text (one printed line per text line, further pages as needed) after
// asking for the printer; nothing when the user cancels.
void PrintText(QWidget* parent, const QString& heading, const QString& text, const QFont& font);
