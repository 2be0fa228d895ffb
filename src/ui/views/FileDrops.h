#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

// Lets a widget take files dropped on it: local files only, handed over as paths.
void AcceptFileDrops(QWidget* widget, std::function<void(const std::vector<std::string>& files)> dropped);
