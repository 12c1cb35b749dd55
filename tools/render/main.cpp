// varnel-render SCRIPT OUT.wav: plays a typing script through the engine without a sound
// card and writes what would have been heard. SCRIPT "-" reads standard input.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "pack/catalogue.h"
#include "render.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: varnel-render SCRIPT OUT.wav\n");
    return 2;
  }
  std::stringstream text;
  if (std::string(argv[1]) == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(argv[1]);
    if (!in) {
      std::fprintf(stderr, "Varnel: cannot read %s\n", argv[1]);
      return 1;
    }
    text << in.rdbuf();
  }
  auto parsed = varnel::render::parse_script(text.str());
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "Varnel: %s: %s\n", argv[1], error->c_str());
    return 1;
  }
  auto list = varnel::pack::builtin_pack_list();
  std::vector<std::string> ids;
  for (const auto& source : list.sources) ids.push_back(source.id);
  auto rendered = varnel::render::render(std::get<varnel::render::Script>(parsed), std::move(list.entries), ids);
  if (auto* error = std::get_if<std::string>(&rendered)) {
    std::fprintf(stderr, "Varnel: %s\n", error->c_str());
    return 1;
  }
  if (auto error = varnel::render::write_wav(argv[2], std::get<varnel::render::Rendered>(rendered))) {
    std::fprintf(stderr, "Varnel: %s\n", error->c_str());
    return 1;
  }
  return 0;
}
