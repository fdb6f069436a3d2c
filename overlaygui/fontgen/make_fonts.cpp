// make_fonts: writes the overlay's bitmap fonts (".ktf" metrics and ".tga"
// glyph images) into a folder, from the free faces the set-up installs.
// Sizes read as points at 96 dpi.
//
// Usage: make_fonts <output folder> [face folder, default
// /usr/share/fonts/truetype]
#include <cstdio>
#include <filesystem>
#include <string>

#include "overlaygui/fontgen/bitmap_font_generator.h"
#include "platform/core/exceptions.h"

int main(int argc, char** argv) {
  // An option is never taken for a folder.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("Usage: %s <output folder> [face folder]\n", argv[0]);
    return 0;
  }
  if (argc < 2 || argc > 3 || argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')) {
    std::fprintf(stderr, "Usage: %s <output folder> [face folder]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  try {
    std::filesystem::create_directories(folder);
    const auto sources = argc == 3 ? SystemFontSources(argv[2]) : SystemFontSources();
    for (const TBitmapFontSource& source : sources) {
      const TBitmapFont font = GenerateBitmapFont(source);
      WriteBitmapFont(folder, source.Name, font);
      std::printf("%s: %g pt at 96 dpi, %d x %d image\n", source.Name.c_str(), source.Points, font.TextureSize,
                  font.TextureSize);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_fonts: %s\n", e.what());
    return 1;
  }
  return 0;
}
