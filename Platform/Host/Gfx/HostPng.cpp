#include "Platform/Host/Gfx/HostPng.h"

#include <png.h>

#include <cstdio>
#include <cstring>

bool HostPng_Write(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error)
{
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
    image.format = PNG_FORMAT_RGBA;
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
