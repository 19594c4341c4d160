/*
 * Answers requests for one HTML page from memory. The constructor does the costly work once: it
 * puts in the game address, then compresses, hashes and builds the security policy from that final
 * text. Serve changes no member; it picks a coding, sets the matching tag and sends either the
 * page or a 304.
 */
#include "board_web_page.h"

#include <string>

#include "challenges.h"
#include "content_coding.h"
#include "encoding.h"

// board/page/board.html, written into the build by board/embed_page.cmake.
extern const unsigned char boardPageHtml[];
extern const unsigned long boardPageHtmlSize;

namespace {

// Escapes both kinds of quote, so the result fits an attribute quoted either way. '/play?a=1&b=2'
// becomes '/play?a=1&amp;b=2'.
std::string EscapeAttribute(const std::string &text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// 'sha256-…' of what stands between the page's one opening and closing tag,
// for the Content-Security-Policy: the page's own inline style and script
// run, nothing else does.
std::string InlineHash(const std::string &page, const std::string &open, const std::string &close) {
    // The tags are matched literally, so an attribute added to the page's script or style tag
    // gives 'none' and the browser then blocks that block.
    size_t start = page.find(open), end = page.find(close);
    if (start == std::string::npos || end == std::string::npos || end < start) return "'none'";
    start += open.size();
    uint8_t digest[32];
    Sha256(page.data() + start, end - start, digest);
    std::string base64 = EncodeBase64Url(digest, sizeof digest);
    // Turns the URL-safe alphabet into the standard one and pads it: 32 bytes take 43 characters,
    // so one = makes 44.
    for (char &c : base64) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (base64.size() % 4) base64 += '=';
    return "'sha256-" + base64 + "'";
}

}  // namespace

bool BoardWebPage::ValidGameAddress(const std::string &address) {
    if (address.find_first_of(" \t\r\n\"'<>\\`") != std::string::npos) return false;
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values below 0x20.
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7F) return false;
    // '//host' is refused because a browser reads it as another host, not as a path.
    return address.empty() || (address[0] == '/' && address.compare(0, 2, "//") != 0) ||
           address.compare(0, 3, "../") == 0 || address.compare(0, 8, "https://") == 0 ||
           address.compare(0, 7, "http://") == 0;
}

BoardWebPage::BoardWebPage(const std::string &gameAddress) : plain_(reinterpret_cast<const char *>(boardPageHtml), boardPageHtmlSize) {
    const std::string marker = "{{game}}";
    // Only the first marker is replaced. This must come before the compressing and hashing below,
    // which have to cover the bytes really sent.
    size_t at = plain_.find(marker);
    if (at != std::string::npos) plain_.replace(at, marker.size(), EscapeAttribute(gameAddress));
    gzip_ = GzipBytes(plain_);
    brotli_ = BrotliBytes(plain_);
    uint8_t digest[32];
    Sha256(plain_.data(), plain_.size(), digest);
    tag_ = EncodeHex(digest, 8);
    policy_ = "default-src 'none'; script-src " + InlineHash(plain_, "<script>", "</script>") + "; style-src " +
              InlineHash(plain_, "<style>", "</style>") +
              "; connect-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

HttpResponse BoardWebPage::Serve(const HttpRequest &request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse refused = PlainTextResponse(405, "the board's page is read with GET or HEAD\n");
        refused.headers.emplace_back("Allow", "GET, HEAD");
        return refused;
    }
    HttpResponse response;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"},
                        {"Cache-Control", "no-cache"},
                        {"Vary", "Accept-Encoding"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Referrer-Policy", "strict-origin-when-cross-origin"},
                        {"Content-Security-Policy", policy_}};
    const std::string *accepts = FindHeader(request, "accept-encoding");
    const std::string *body = &plain_;
    std::string tag = tag_;
    // Brotli goes first when the client takes both; an empty compressed copy is passed over.
    if (!brotli_.empty() && TakesCoding(accepts, "br")) {
        body = &brotli_;
        tag += "-br";
        response.headers.emplace_back("Content-Encoding", "br");
    } else if (!gzip_.empty() && TakesCoding(accepts, "gzip")) {
        body = &gzip_;
        tag += "-gzip";
        response.headers.emplace_back("Content-Encoding", "gzip");
    }
    // The coding's suffix gives each variant its own tag, and the quotes keep the plain tag from
    // matching inside a '-br' one.
    tag = "\"" + tag + "\"";
    response.headers.emplace_back("ETag", tag);
    const std::string *match = FindHeader(request, "if-none-match");
    if (match && match->find(tag) != std::string::npos) {
        response.status = 304;
        return response;
    }
    response.body = *body;
    return response;
}
