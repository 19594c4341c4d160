/*
 * Maps a request's path to an open file and the headers to send with it. Serve decodes the path,
 * splits it into parts and refuses bad ones before OpenBelow walks them down from the folder
 * opened by Open. It then looks for compressed files beside the one found, and answers with a
 * descriptor, or with 304 when the browser's copy still matches. Each descriptor opened on the way
 * is either closed or handed to the response.
 */
#include "site_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "content_coding.h"

namespace {

struct ContentType {
    const char *extension;
    const char *type;
};
const ContentType contentTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".wasm", "application/wasm"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".ogg", "audio/ogg"},
    {".txt", "text/plain; charset=utf-8"},
    {".ttf", "font/ttf"},
    {".woff2", "font/woff2"},
};

// The compressed files a site may hold beside a file, the better first.
struct Variant {
    const char *coding;
    const char *suffix;
};
const Variant variants[] = {{"br", ".br"}, {"gzip", ".gz"}};

// Compares the end of the name, case included, so "A.PNG" falls through to the general binary
// type.
const char *TypeOf(const std::string &name) {
    for (const ContentType &entry : contentTypes) {
        size_t length = std::strlen(entry.extension);
        if (name.size() > length && name.compare(name.size() - length, length, entry.extension) == 0) return entry.type;
    }
    return "application/octet-stream";
}

// "mirukaro.1f2e3d4c.wasm": a name that carries its content's hash never
// stands for other bytes, so it may be kept for good.
bool NameHasHash(const std::string &name) {
    // Takes what lies between the last two dots: in "mirukaro.1f2e3d4c.wasm" they are at 8 and 17,
    // which leaves 17 - 8 - 1 = 8 characters, the fewest accepted. "app.min.js" fails, as "min" is
    // too short.
    size_t end = name.rfind('.');
    if (end == std::string::npos) return false;
    size_t start = name.rfind('.', end - 1);
    if (start == std::string::npos || end - start - 1 < 8) return false;
    for (size_t i = start + 1; i < end; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes once, so "%2F" becomes 2 * 16 + 15 = 47, a slash, and "%252F" stays "%2F". False for a
// '%' without two hex digits after it.
bool PercentDecode(const std::string &text, std::string &decoded) {
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) return false;
        decoded += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
        i += 2;
    }
    // A zero byte would end the name early in the C calls that open the file.
    return decoded.find('\0') == std::string::npos && decoded.find('\\') == std::string::npos;
}

// Opens a regular file below the folder, following no link on the way; -1
// when there is none. folder is set when the name is a folder.
int OpenBelow(int root, const std::vector<std::string> &parts, struct stat &info, bool &folder) {
    // A copy, since the loop closes each folder as it steps down and the root must stay open for
    // later requests.
    int dir = dup(root);
    folder = false;
    for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
        // O_NOFOLLOW covers just the last name of a path, so each level is opened by itself.
        int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    if (dir < 0) return -1;
    // Without O_NONBLOCK, opening a named pipe would wait for a writer and hold up the thread; the
    // check below then turns away what is not a regular file.
    int fd = openat(dir, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(dir);
    if (fd < 0) return -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
    folder = S_ISDIR(info.st_mode);
    close(fd);
    return -1;
}

}  // namespace

bool SiteFiles::Open(const std::string &folder, std::string &why) {
    folderFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) why = folder + ": " + std::strerror(errno);
    return folderFd_ >= 0;
}

SiteFiles::~SiteFiles() {
    if (folderFd_ >= 0) close(folderFd_);
}

HttpResponse SiteFiles::Serve(const HttpRequest &request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse refused = PlainTextResponse(405, "the site is read with GET or HEAD\n");
        refused.headers.emplace_back("Allow", "GET, HEAD");
        return refused;
    }
    std::string path;
    if (!PercentDecode(request.path, path) || path.empty() || path[0] != '/') return PlainTextResponse(400, "a bad path\n");
    if (path.back() == '/') path += "index.html";
    std::vector<std::string> parts;
    // Splits after decoding, so an encoded slash separates parts and an encoded ".." is seen as
    // such. An empty part, as in "/a//b", is refused too.
    for (size_t start = 1; start <= path.size();) {
        size_t end = path.find('/', start);
        std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // No way up, and no hidden files.
        if (part.empty() || part[0] == '.') return PlainTextResponse(404, "not found\n");
        parts.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    struct stat info;
    bool folder = false;
    int fd = OpenBelow(folderFd_, parts, info, folder);
    if (fd < 0) {
        if (!folder) return PlainTextResponse(404, "not found\n");
        // A folder asked for without its last slash is redirected, so that relative links in its
        // index.html resolve inside it. Location uses the path still encoded, as it arrived.
        HttpResponse moved = PlainTextResponse(301, "");
        moved.headers.emplace_back("Location", request.path + "/");
        return moved;
    }
    HttpResponse response;
    response.headers = {{"Content-Type", TypeOf(parts.back())},
                        {"Cache-Control", NameHasHash(parts.back()) ? "public, max-age=31536000, immutable" : "no-cache"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Referrer-Policy", "strict-origin-when-cross-origin"},
                        // The page finds its board by this (a proxy in front passes it on).
                        {"X-Mirukaro-Board", "1"}};
    // NAME.br and NAME.gz beside NAME, Brotli first, for a browser that takes them.
    bool varies = false, chosen = false;
    // Goes on after a choice, to close what else it opens. The type set above comes from the plain
    // name, so NAME.br keeps the type of NAME.
    for (const Variant &variant : variants) {
        std::vector<std::string> variantParts = parts;
        variantParts.back() += variant.suffix;
        struct stat variantInfo;
        bool variantFolder = false;
        int variantFd = OpenBelow(folderFd_, variantParts, variantInfo, variantFolder);
        if (variantFd < 0) continue;
        varies = true;
        if (!chosen && TakesCoding(FindHeader(request, "accept-encoding"), variant.coding)) {
            // The variant replaces the plain file, and info goes with it: the length and the tag
            // below must describe the bytes that are sent.
            close(fd);
            fd = variantFd;
            info = variantInfo;
            chosen = true;
            response.headers.emplace_back("Content-Encoding", variant.coding);
        } else {
            close(variantFd);
        }
    }
    // Sent even with the plain file, or a cache could give one browser's coding to another that
    // cannot read it.
    if (varies) response.headers.emplace_back("Vary", "Accept-Encoding");
    char tag[64];
    // Size and modification time in hex: 4096 bytes changed one second after the epoch give
    // "1000-3b9aca00". A file replaced by one of another size or time gets a new tag.
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(info.st_size),
                  static_cast<unsigned long long>(info.st_mtim.tv_sec * 1000000000ll + info.st_mtim.tv_nsec));
    response.headers.emplace_back("ETag", tag);
    const std::string *match = FindHeader(request, "if-none-match");
    // A search within the header, as it may list several tags or put W/ before one.
    if (match && match->find(tag) != std::string::npos) {
        // A 304 carries no body, so the file is closed here and fileFd stays -1.
        close(fd);
        response.status = 304;
        return response;
    }
    response.fileFd = fd;
    response.fileSize = static_cast<uint64_t>(info.st_size);
    return response;
}
