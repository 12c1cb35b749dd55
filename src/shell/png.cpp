#include "shell/png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

namespace varnel::shell {

namespace {

struct WriteError {
  std::string text;
};

void on_error(png_structp png, png_const_charp message) {
  auto* err = static_cast<WriteError*>(png_get_error_ptr(png));
  err->text = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

std::optional<std::string> write_png(const std::filesystem::path& path, int width, int height,
                                     std::span<const std::uint8_t> rgba) {
  if (width <= 0 || height <= 0) return "the image is empty";
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  if (rgba.size() < row * static_cast<std::size_t>(height)) {
    return "the image has fewer pixels than its size";
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return std::string(std::strerror(errno)) + " (" + path.string() + ")";

  WriteError err;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, on_error, on_warning);
  if (png == nullptr) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * row);
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return err.text.empty() ? std::string("could not encode the image") : err.text;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    return std::string(std::strerror(errno));
  }
  FILE* raw = file.release();
  if (std::fclose(raw) != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

}  // namespace varnel::shell
