#pragma once

#include <QTemporaryDir>

#include <string>
#include <string_view>

// A throw-away program folder for one test: becomes AppPath while it lives.
class TTempHome
{
public:
    TTempHome();
    ~TTempHome();
    TTempHome(const TTempHome&) = delete;
    TTempHome& operator=(const TTempHome&) = delete;

    // The folder with a trailing '/'.
    const std::string& Path() const { return FPath; }
    std::string File(std::string_view name) const { return FPath + std::string(name); }
    void Write(std::string_view name, std::string_view bytes) const;
    std::string Read(std::string_view name) const;
    bool Exists(std::string_view name) const;

private:
    QTemporaryDir FDir;
    std::string FPath;
};
