#pragma once

#include <string>
#include <vector>

// The URL catcher's list of clicked web addresses, "urls.ini" in the program folder
// (section "URLs", a Count list, newest last, each address once).
std::string UrlCatcherFile();
void AddUrl(const std::string& url);
std::vector<std::string> CaughtUrls();
