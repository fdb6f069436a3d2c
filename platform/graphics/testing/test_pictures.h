// Pictures of a view that a test read back, kept for a person to look at:
// written as PNG files below test_output/ in the test's working folder,
// and a measure of whether a picture shows anything at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/graphics/image_file.h"

// Writes the pixels (Width x Height, rows from the top) as
// test_output/Name, says where on standard output and answers the file.
inline std::filesystem::path SaveTestPicture(const std::vector<D3DCOLOR>& Pixels, uint32_t Width, uint32_t Height,
                                             const std::string& Name) {
  const std::filesystem::path out = std::filesystem::current_path() / "test_output";
  std::filesystem::create_directories(out);
  TGfxImage image;
  image.Width = Width;
  image.Height = Height;
  image.Pixels = Pixels;
  const std::vector<uint8_t> png = EncodePng(image);
  const std::filesystem::path file = out / Name;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  std::cout << "picture: " << file.string() << " (" << Width << " x " << Height << ")\n";
  return file;
}

// How many pixels differ in colour (alpha aside) from the first one: a
// view that drew nothing, or one flat colour, answers 0.
inline size_t PixelsUnlikeTheFirst(const std::vector<D3DCOLOR>& Pixels) {
  size_t differing = 0;
  for (D3DCOLOR c : Pixels) differing += (c & 0xFFFFFF) != (Pixels[0] & 0xFFFFFF);
  return differing;
}
