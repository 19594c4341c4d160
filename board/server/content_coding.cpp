/*
 * Decides from an Accept-Encoding header whether a client takes a coding, and compresses whole
 * strings in memory with zlib or Brotli. Both compressors allocate the worst-case size first,
 * compress in one call and then cut the result to its real length. They report failure as an empty
 * string, so a caller must test for that before sending the result.
 */
#include "content_coding.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <cctype>
#include <cstdlib>

namespace {

// The cast matters: tolower is undefined for a negative char.
std::string Lower(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string &text) {
    size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

}  // namespace

// coding must be given in lowercase, since the header's names are lowered first. For "gzip;q=0, *"
// the answer is false for gzip, whose own 0 wins, and true for br, which falls to the *.
bool TakesCoding(const std::string *acceptEncoding, const char *coding) {
    if (!acceptEncoding) return false;
    // The quality of the coding by name wins over that of *.
    int named = -1, any = -1;
    const std::string &list = *acceptEncoding;
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t semicolon = item.find(';');
        std::string name = Lower(Trim(item.substr(0, semicolon)));
        // Quality is counted in thousandths and is 1000 when none is given: q=0.5 gives 500.
        int quality = 1000;
        if (semicolon != std::string::npos) {
            std::string parameter = Lower(Trim(item.substr(semicolon + 1)));
            if (parameter.compare(0, 2, "q=") == 0) quality = static_cast<int>(std::strtod(parameter.c_str() + 2, nullptr) * 1000);
        }
        if (name == coding) named = quality;
        else if (name == "*") any = quality;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return (named >= 0 ? named : any) > 0;
}

std::string GzipBytes(const std::string &data, int level) {
    z_stream stream = {};
    // 15 window bits, +16 for gzip's header and trailer (with no name and a time of 0).
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound leaves room for the whole output, so a single deflate with Z_FINISH can
    // complete. Any result but Z_STREAM_END means that the output is not whole.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

std::string BrotliBytes(const std::string &data, int quality) {
    // Zero means the input is too large for a bound. Below, size goes in as the room available and
    // comes out as the length used.
    size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0) return {};
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                               reinterpret_cast<const uint8_t *>(data.data()), &size, reinterpret_cast<uint8_t *>(&out[0])))
        return {};
    out.resize(size);
    return out;
}
