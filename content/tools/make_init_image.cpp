// Draws the fade image shown while the simulator starts and loads a scene
// ("init.jpg"): a calm sea under a morning sky, an island with its
// lighthouse on the horizon and a small motor boat in front. JPEG needs
// libjpeg, so this is a C++ tool on the graphics layer's encoder rather
// than a script; the picture itself is plain arithmetic and the same
// bytes come out on every run with the same libjpeg.
//
//   content_make_init_image <out.jpg>
// (a name ending in ".png" writes a lossless PNG of the same picture, to
// look at it without a JPEG viewer).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/graphics/image_file.h"

namespace {

constexpr int kWidth = 640, kHeight = 480, kHorizon = 300;

struct TRgb {
  double r, g, b;
};

TRgb Mix(TRgb a, TRgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

D3DCOLOR Pack(TRgb c) {
  auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return D3DCOLOR_XRGB(byte(c.r), byte(c.g), byte(c.b));
}

double SmoothStep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

TRgb Background(int x, int y) {
  const TRgb zenith{58, 104, 176}, haze{236, 214, 190}, sunGlow{255, 236, 200};
  const TRgb seaNear{22, 52, 78}, seaFar{88, 128, 156};
  const double sunX = 470, sunY = 210;
  if (y < kHorizon) {
    TRgb sky = Mix(zenith, haze, std::pow(static_cast<double>(y) / kHorizon, 1.6));
    const double d = std::hypot(x - sunX, y - sunY);
    sky = Mix(sky, sunGlow, std::exp(-d / 70.0));
    if (d < 22) sky = Mix(sky, TRgb{255, 250, 235}, SmoothStep(22, 19, d));
    return sky;
  }
  const double depth = static_cast<double>(y - kHorizon) / (kHeight - kHorizon);
  TRgb sea = Mix(seaFar, seaNear, std::pow(depth, 0.7));
  // The sun's path on the water: bright ripples narrowing to the horizon.
  const double spread = 12 + 140 * depth;
  const double ripple = 0.5 + 0.5 * std::sin(y * y * 0.011 + x * 0.05);
  sea = Mix(sea, sunGlow, std::exp(-std::pow((x - sunX) / spread, 2)) * ripple * (0.7 - 0.5 * depth));
  return sea;
}

bool InIsland(int x, int y) {
  // A low hill on the horizon between x 90 and 260.
  const double cx = 175, half = 85;
  if (y >= kHorizon || std::abs(x - cx) > half) return false;
  const double t = (x - cx) / half;
  return y > kHorizon - 26 * (1 - t * t) * (1 - 0.3 * t);
}

bool InLighthouse(int x, int y) { return x >= 196 && x <= 201 && y >= kHorizon - 58 && y < kHorizon - 20; }

bool InBoat(int x, int y, TRgb& colour) {
  // Hull: a wedge from the bow at the right to a square stern, sheer line
  // rising to the bow; a small cabin on top.
  const double bowX = 430, sternX = 290, deck = 395, keel = 420;
  if (x >= sternX && x <= bowX) {
    const double t = (x - sternX) / (bowX - sternX);
    const double top = deck - 10 * t;
    const double bottom = keel - (keel - top) * std::pow(t, 3);
    if (y >= top && y <= bottom) {
      colour = y < top + 5 ? TRgb{200, 60, 50} : TRgb{240, 240, 236};
      return true;
    }
  }
  if (x >= 320 && x <= 370 && y >= deck - 22 && y < deck) {
    colour = (y < deck - 14 && x > 326 && x < 364) ? TRgb{70, 96, 120} : TRgb{225, 225, 220};
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // An option is never taken for the picture's file name.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("usage: %s out.jpg|out.png\n", argv[0]);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s out.jpg|out.png\n", argv[0]);
    return 2;
  }
  TGfxImage image;
  image.Width = kWidth;
  image.Height = kHeight;
  image.Pixels.resize(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      TRgb c = Background(x, y);
      if (InIsland(x, y)) c = Mix(TRgb{70, 86, 80}, c, 0.25);
      if (InLighthouse(x, y)) c = y < kHorizon - 52 ? TRgb{200, 70, 60} : TRgb{238, 236, 230};
      TRgb boat{};
      if (InBoat(x, y, boat)) c = boat;
      // The boat's reflection and wake under it.
      else if (x > 285 && x < 435 && y > 420 && y < 436) c = Mix(c, TRgb{230, 236, 240}, 0.35 * (436 - y) / 16.0);
      image.Pixels[static_cast<size_t>(y) * kWidth + x] = Pack(c);
    }
  const std::string name = argv[1];
  const bool png = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
  const std::vector<uint8_t> jpeg = png ? EncodePng(image) : EncodeJpeg(image, 88);
  if (jpeg.empty()) {
    std::fprintf(stderr, "encoding failed\n");
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
