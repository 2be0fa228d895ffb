#pragma once

#include <QDateTime>

#include <string>
#include <string_view>

// Date-time patterns as the program's formats and settings write them: d dd ddd dddd,
// m mm mmm mmmm (minutes right after h/hh), yy yyyy, h hh, n nn, s ss, z zzz, am/pm a/p ampm
// (a 12-hour clock for h), 'quoted' and "quoted" literals; other characters are copied.
// Day and month names are English.
std::string FormatDateTime(std::string_view format, const QDateTime& time);
