#pragma once

#include <cstdint>
#include <string>

class QFileDevice;

// Writes all of size bytes to file, asking again after a short write: a disk that fills up
// first takes part of a block without an error, and only the next write says why. False when
// not all could be written; written counts what was, error says why in words for the user:
// "the disk is full", else the system's own text.
bool WriteBytes(QFileDevice& file, const char* data, int64_t size, int64_t& written, std::string& error);

// Why the last write to file failed, as WriteBytes words it.
std::string WriteFailure(const QFileDevice& file);
