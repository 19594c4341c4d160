// The browser build's site, served from a folder at /: GET and HEAD only,
// never a file outside the folder, a hidden one or one reached through a
// link; the types and caching the game's page wants (files whose names carry
// a hash cached for a year, the rest checked on each visit), and NAME.br or
// NAME.gz for NAME to a browser that takes Brotli or gzip.
#pragma once

#include <string>

#include "http_types.h"

class SiteFiles {
public:
    // False with the reason when the folder cannot be opened.
    bool Open(const std::string &folder, std::string &why);
    bool IsOpen() const { return folderFd_ >= 0; }
    // The response for a request outside /api/.
    HttpResponse Serve(const HttpRequest &request) const;
    ~SiteFiles();

private:
    int folderFd_ = -1;
};
