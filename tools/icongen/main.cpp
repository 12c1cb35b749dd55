// icongen <folder> <name> <size>...: writes <folder>/<size>/<name>.png for each size and
// <folder>/scalable/<name>.svg, the application icon for the hicolor theme.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "icon_art.h"
#include "shell/png.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: icongen <folder> <name> <size>...\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string name = argv[2];
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 1024) {
      std::fprintf(stderr, "icongen: bad size %s\n", argv[i]);
      return 2;
    }
    const auto dir = folder / std::to_string(size);
    std::filesystem::create_directories(dir);
    const auto rgba = varnel::icongen::render_rgba(size);
    if (auto error = varnel::shell::write_png(dir / (name + ".png"), size, size, rgba)) {
      std::fprintf(stderr, "icongen: %s\n", error->c_str());
      return 1;
    }
  }
  std::filesystem::create_directories(folder / "scalable");
  std::ofstream svg(folder / "scalable" / (name + ".svg"), std::ios::binary);
  svg << varnel::icongen::svg_text();
  if (!svg) {
    std::fprintf(stderr, "icongen: cannot write the SVG\n");
    return 1;
  }
  return 0;
}
