// The board's own page at /board/ (and at / when no site is served): one
// HTML file with its style and script inline (board/page/board.html),
// compiled into the server so that a page and its API are always of one
// version. The game's address for its Watch links is put in at start, and
// the page is kept gzip- and Brotli-compressed in memory from then on.
#pragma once

#include <string>

#include "http_types.h"

class BoardWebPage {
public:
    // gameAddress: an http(s) address or a path of this server ("" when no
    // game is hosted: Watch then downloads the replay).
    explicit BoardWebPage(const std::string &gameAddress);
    HttpResponse Serve(const HttpRequest &request) const;
    // Whether the text is an address the page may link to: empty, a path
    // beginning with / or ../, or an http or https address, with no space,
    // quote or angle bracket.
    static bool ValidGameAddress(const std::string &address);

private:
    std::string plain_, gzip_, brotli_, tag_, policy_;
};
