/*
 * Checks colour blending and unpacking against worked values, and checks that visual styles
 * survive both a round trip through object text and a copy by Assign.
 */
#include "foundation/colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/visual_styles.h"
#include "platform/core/objtext.h"

namespace {

TEST(ColorInterpolator, BlendsEachChannelInItsOwnByte) {
  struct TCase {
    uint32_t Start, End;
    float T;
    uint32_t Expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const TCase cases[] = {
      {0x000000, 0xFFFFFF, 0.5f, 0x808080},  // 127.5 rounds to 128 (even)
      {0x000000, 0xFFFFFF, -1, 0x000000},
      {0x000000, 0xFFFFFF, 2, 0xFFFFFF},
      {0x000000, 0xFFFFFF, nan, 0x000000},
      // A red-blue swap would show here: red rises, blue falls, green stays.
      {0x0000FF, 0xFF0000, 0.25f, 0x4000BF},  // 63.75 -> 64, 191.25 -> 191
      {0x102030, 0x102030, 0.7f, 0x102030},
      // Alpha of the inputs never reaches the result.
      {0xFF000000, 0x80FFFFFF, 1, 0xFFFFFF},
      {0x00030000, 0x00000000, 0.5f, 0x020000},  // 1.5 -> 2
      {0x00050000, 0x00000000, 0.5f, 0x020000},  // 2.5 -> 2
  };
  // One object serves all cases, so SetColors must replace everything left from the case before.
  TColorInterpolator ci;
  for (const auto& c : cases) {
    ci.SetColors(c.Start, c.End);
    EXPECT_EQ(ci.GetColor(c.T), c.Expected) << std::hex << c.Start << " " << c.End << " " << c.T;
  }
}

TEST(ColorInterpolator, ColorValueChannels) {
  TD3DColorValue v;
  D3DColorToColorValue(0x80FF0000, v);
  // A full channel must give exactly 1, so no tolerance is used here; 128/255 and 51/255 = 0.2 are
  // compared within rounding error.
  EXPECT_EQ(v.r, 1.0f);
  EXPECT_EQ(v.g, 0.0f);
  EXPECT_EQ(v.b, 0.0f);
  EXPECT_NEAR(v.a, 128.0 / 255.0, 1e-7);
  D3DColorToColorValue(0x00000033, v);
  EXPECT_NEAR(v.b, 0.2, 1e-7);
}

TEST(VisualStyles, StreamThroughObjectTextAndAssign) {
  RegisterVisualStyleClasses();
  TStoredVisualStyle stored(nullptr);
  stored.SetName("Style1");
  auto* m = stored.VisualStyle()->Add();
  // The top bit is set, so the text form must carry the value through without losing it to a sign.
  m->Color = 0xFF336699;
  m->Name = "Deck";
  m->Description = "Teak deck";
  m->Texture = "textures\\teak.bmp";
  m->TextureSupported = true;
  // A second item with only a name shows that items keep their order and do not share values.
  stored.VisualStyle()->Add()->Name = "Hull";

  const std::string text = ComponentToText(&stored);
  TStoredVisualStyle read(nullptr);
  ReadComponentFromText(text, &read);
  // Stops the test here on a wrong count, before items are fetched by index.
  ASSERT_EQ(read.VisualStyle()->Count(), 2);
  const auto* r = read.VisualStyle()->Items(0);
  EXPECT_EQ(r->Color, 0xFF336699u);
  EXPECT_EQ(r->Name, "Deck");
  EXPECT_EQ(r->Description, "Teak deck");
  EXPECT_EQ(r->Texture, "textures\\teak.bmp");
  EXPECT_TRUE(r->TextureSupported);
  EXPECT_EQ(read.VisualStyle()->Items(1)->Name, "Hull");

  TVisualStyle copy;
  // Set after the text was made, so StyleName is checked for Assign only.
  stored.VisualStyle()->StyleName = "Classic";
  copy.Assign(stored.VisualStyle());
  EXPECT_EQ(copy.StyleName, "Classic");
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(0)->Texture, "textures\\teak.bmp");
}

}  // namespace
