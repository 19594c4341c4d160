/*
 * Turns pixels and samples held in memory into image and music files on disk. The PNG path is a
 * single libpng call. The Ogg path is a pipeline: samples go into the Vorbis encoder in chunks,
 * finished blocks become packets, the Ogg stream gathers packets into pages, and WritePage puts
 * the pages in the file. A failed page write is remembered in ok while encoding goes on, so
 * cleanup has one exit.
 */
#include "asset_writers.h"

#include <png.h>
#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool WritePage(FILE *file, const ogg_page &page) {
    return std::fwrite(page.header, 1, page.header_len, file) == static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, page.body_len, file) == static_cast<size_t>(page.body_len);
}

}  // namespace

bool WritePngFile(const std::string &path, int width, int height, const std::vector<uint8_t> &rgba) {
    // The cast comes first so that the product is computed in size_t, not int. The check matters
    // because libpng gets only a pointer and would read 4 bytes for each pixel.
    if (rgba.size() != static_cast<size_t>(width) * height * 4) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool WriteOggFile(const std::string &path, const std::vector<float> &samples, int channels,
                  int rate, float quality) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        std::fclose(file);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "mirukaro-assets");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x4d52);

    bool ok = true;
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing closes the page after the three headers, since Vorbis requires audio to begin on a
    // fresh page.
    while (ogg_stream_flush(&stream, &page) != 0) {
        ok = WritePage(file, page) && ok;
    }

    const size_t frames = samples.size() / channels;
    const size_t chunk = 4096;
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        // 10000 frames go in as 4096, 4096 and 1808; the next count is 0, which tells the encoder
        // that input has ended.
        size_t count = frames - done < chunk ? frames - done : chunk;
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c];
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (!eos && ogg_stream_pageout(&stream, &page) != 0) {
                    ok = WritePage(file, page) && ok;
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (count == 0) eos = true;
    }
    // The loop may end with packets still waiting in the stream, so they are flushed here.
    while (ogg_stream_flush(&stream, &page) != 0) {
        ok = WritePage(file, page) && ok;
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // fclose stands first so the file is closed even after an earlier failure, and its result
    // counts because buffered bytes may fail only now.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
