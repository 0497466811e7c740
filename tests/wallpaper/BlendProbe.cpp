// wallpaper_blend_probe: whether a screenshot taken during a fade shows a
// frame of that fade, for the sway fade scenario.
//
// Usage: wallpaper_blend_probe OLD.ppm NEW.ppm SHOT.ppm (binary PPM, as grim
// -t ppm and ImageMagick write them). It prints what it found, and exits 0
// when every channel of every pixel of SHOT lies between OLD's and NEW's,
// SHOT is neither picture, and it is exactly the crossfade BlendFrames(OLD,
// NEW, w) at one weight w; 1 when not; 2 when a file cannot be read or the
// sizes differ.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "synthesis/FrameBlend.h"

namespace {

struct TImage {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB
};

// The next number of a PPM header, past blanks and comments.
std::optional<int> HeaderNumber(std::istream &in) {
  for (;;) {
    const int c = in.peek();
    if (c == '#') {
      std::string comment;
      std::getline(in, comment);
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      in.get();
    } else {
      break;
    }
  }
  int value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

std::optional<TImage> ReadPpm(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  if (!(in >> magic) || magic != "P6") return std::nullopt;
  const auto width = HeaderNumber(in), height = HeaderNumber(in), maximum = HeaderNumber(in);
  if (!width || !height || !maximum || *width <= 0 || *height <= 0 || *maximum != 255) return std::nullopt;
  in.get();  // the one blank before the samples
  TImage image;
  image.Width = *width;
  image.Height = *height;
  const size_t count = static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height);
  std::vector<unsigned char> bytes(count * 3);
  if (!in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return std::nullopt;
  image.Pixels.resize(count);
  for (size_t i = 0; i < count; ++i)
    image.Pixels[i] = (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  return image;
}

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xffu; }

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: wallpaper_blend_probe OLD.ppm NEW.ppm SHOT.ppm\n";
    return 2;
  }
  const auto older = ReadPpm(argv[1]), newer = ReadPpm(argv[2]), shot = ReadPpm(argv[3]);
  if (!older || !newer || !shot) {
    std::cerr << "wallpaper_blend_probe: cannot read the pictures\n";
    return 2;
  }
  if (older->Width != shot->Width || older->Height != shot->Height || newer->Width != shot->Width ||
      newer->Height != shot->Height) {
    std::cerr << "wallpaper_blend_probe: the pictures differ in size\n";
    return 2;
  }
  const size_t count = shot->Pixels.size();
  size_t outside = 0, unlikeOld = 0, unlikeNew = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t o = older->Pixels[i], n = newer->Pixels[i], s = shot->Pixels[i];
    unlikeOld += s != o;
    unlikeNew += s != n;
    for (const int shift : {16, 8, 0}) {
      const uint32_t low = std::min(Channel(o, shift), Channel(n, shift));
      const uint32_t high = std::max(Channel(o, shift), Channel(n, shift));
      outside += Channel(s, shift) < low || Channel(s, shift) > high;
    }
  }
  int weight = -1;
  std::vector<uint32_t> blend(count);
  for (uint32_t w = 0; w <= FadeSteps && weight < 0; ++w) {
    BlendFrames(older->Pixels.data(), newer->Pixels.data(), blend.data(), count, w);
    if (blend == shot->Pixels) weight = static_cast<int>(w);
  }
  std::cout << "channels outside the two pictures: " << outside << "; pixels unlike the old: " << unlikeOld
            << ", unlike the new: " << unlikeNew << "; ";
  if (weight >= 0)
    std::cout << "exactly the blend at weight " << weight << "/" << FadeSteps << "\n";
  else
    std::cout << "no blend of the two at any weight\n";
  return outside == 0 && unlikeOld > 0 && unlikeNew > 0 && weight >= 0 ? 0 : 1;
}
