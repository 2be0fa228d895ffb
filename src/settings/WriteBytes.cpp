#include "settings/WriteBytes.h"

#include <QFileDevice>

bool WriteBytes(QFileDevice& file, const char* data, int64_t size, int64_t& written, std::string& error)
{
    written = 0;
    int idle = 0;
    while (written < size) {
        const qint64 n = file.write(data + written, qint64(size - written));
        if (n > 0) {
            written += n;
            idle = 0;
        } else if (n < 0 || ++idle >= 3) {
            error = WriteFailure(file);
            return false;
        }
    }
    return true;
}

std::string WriteFailure(const QFileDevice& file)
{
    // Qt files the system's "no space" as a resource error; a device that only stops taking
    // data without any error is full as well.
    if (file.error() == QFileDevice::ResourceError || file.error() == QFileDevice::NoError)
        return "the disk is full";
    return file.errorString().toStdString();
}
