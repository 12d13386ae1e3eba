/*
 * Moves RGBA pictures between memory and PNG files, keeping no state between calls. Writing either
 * hands the whole picture to libpng's simplified interface or, when speed matters, feeds it row by
 * row through the full one. Reading takes the header first, checks the size, and only then
 * allocates and decodes. The error string may be null throughout; the reader's other outputs may
 * not.
 */
#include "Platform/Host/Gfx/HostPng.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace
{
// The full interface, for the compression level the simplified one does not offer.
bool WriteFast(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        if (error)
            *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a failure in the calls below by jumping back here, so this block also cleans
    // up after a write that breaks off midway. The jump runs no destructors: keep objects that
    // need one out of the code up to png_write_end.
    if (!png || !info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        if (error)
            *error = "cannot write '" + path + "'";
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    // One fixed filter spares libpng choosing among several for each row.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Widened before multiplying, so large offsets don't overflow int: row 2 at width 640 starts
    // at byte 5120.
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    const bool closed = std::fclose(file) == 0;
    if (!closed && error)
        *error = "cannot write '" + path + "': " + std::strerror(errno);
    return closed;
}
} // namespace

bool HostPng_Write(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error, bool fast)
{
    if (fast)
        return WriteFast(path, rgba, width, height, error);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr))
    {
        if (error)
            *error = "cannot write '" + path + "': " + image.message;
        return false;
    }
    return true;
}

bool HostPng_Read(const std::string& path, std::vector<uint8_t>* rgba, int* width, int* height, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        if (error)
            *error = "cannot read '" + path + "': " + image.message;
        return false;
    }
    // Replaces the file's own format, which asks libpng to convert and makes PNG_IMAGE_SIZE count
    // four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    // Checked before allocating: 8192 x 8192 x 4 caps the buffer at 256 MiB.
    if (image.width == 0 || image.height == 0 || image.width > 8192 || image.height > 8192)
    {
        png_image_free(&image);
        if (error)
            *error = "'" + path + "' has a size outside 1 to 8192";
        return false;
    }
    rgba->assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr))
    {
        if (error)
            *error = "cannot read '" + path + "': " + image.message;
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}
