// The interface skin against its pixel layout, without a device: the
// sixteen borders, the state images of the buttons and windows, the
// records' names and colours, a second skin beside the first, and the
// sound switches' defaults.
#include "simulator/gui_skin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine3d/device/d2d_ctrl_border.h"
#include "foundation/registry_settings.h"

namespace fs = std::filesystem;

namespace {

// Compares the four edges exactly. Used inside EXPECT_TRUE, a mismatch reports only that the
// rectangles differ, not which edge, so keep each call to a single piece.
bool Same(const TGfxRect& A, const TGfxRect& B) {
  return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}

// Runs without a device, so only the geometry and the sharing of the border objects are tested
// here, no drawing.
TEST(InterfaceSkin, BordersAreCutFromInsideTheSkinImage) {
  TD2DGUIStyle style;
  std::vector<std::unique_ptr<TCtrlBorder>> borders;
  CreateInterfaceSkin("res/", nullptr, style, borders);
  // An ASSERT, because everything below indexes the list: with fewer than sixteen borders the test
  // must end here instead of reading past the end.
  ASSERT_EQ(borders.size(), 16u);
  // Every piece is cut from inside the 256 × 256 skin image, none turned
  // inside out, and every border shows at least one piece: the pixel tests
  // check that they tile without seams.
  for (size_t b = 0; b < borders.size(); ++b) {
    // Counts the pieces that have an area. A border may leave some pieces empty, but one with none
    // at all would draw nothing.
    int shown = 0;
    for (int piece = 0; piece < BorderPieceCount; ++piece) {
      // Right and bottom are exclusive edges, so 256 is still inside the image while a left of 256
      // only fits an empty piece.
      const TGfxRect& r = borders[b]->Pieces().Rect[piece];
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 256 && r.bottom <= 256)
          << "G" << b + 1 << " piece " << piece;
      EXPECT_TRUE(r.left <= r.right && r.top <= r.bottom) << "G" << b + 1 << " piece " << piece;
      // The comparison yields 0 or 1. A piece with left equal to right passes the check above but
      // adds nothing here.
      shown += r.right > r.left && r.bottom > r.top;
    }
    EXPECT_GT(shown, 0) << "G" << b + 1;
  }

  // Who uses which border.
  TCtrlBorder* g[17] = {};
  // Shifts the zero-based list by one, so that g[1] is G1 and g[16] is G16; g[0] stays null and
  // stands for no border.
  for (int i = 0; i < 16; ++i) g[i + 1] = borders[size_t(i)].get();
  // Pointers are compared, not contents: the styles must hold the very objects that the list owns.
  EXPECT_EQ(style.Button.StateImages[siNormal].Border, g[1]);
  EXPECT_EQ(style.Button.StateImages[siPressed].Border, g[2]);
  EXPECT_EQ(style.CaptionBar.Panel.Border, g[3]);
  EXPECT_EQ(style.Window.CaptionBorder, g[4]);
  EXPECT_EQ(style.Group.TitlePanel.Border, g[6]);
  EXPECT_EQ(style.Group.Frame.Border, g[7]);
  EXPECT_EQ(style.Panel.Border, g[7]);
  EXPECT_EQ(style.StateButton.StateImages[siHot].Border, g[10]);
  EXPECT_EQ(style.StateButton.StateImages[siDownNormal].Border, g[11]);
  EXPECT_EQ(style.Window.Border, g[16]);

  // A second skin on the same list: sixteen new borders, none shared.
  TD2DGUIStyle second;
  // The new borders go behind the old ones: G1 of the second skin is at 16 and its G16 at 16 + 15
  // = 31. The list may reallocate as it grows, but that moves the owning pointers and not the
  // borders, so the addresses in g stay valid.
  CreateInterfaceSkin("res/", nullptr, second, borders);
  ASSERT_EQ(borders.size(), 32u);
  EXPECT_EQ(second.Window.Border, borders[31].get());
  EXPECT_EQ(second.Button.StateImages[siNormal].Border, borders[16].get());
  EXPECT_EQ(style.Window.Border, g[16]) << "the first skin keeps its own";
}

TEST(InterfaceSkin, RecordsHoldTheStatesNamesAndColoursOfTheLayout) {
  TD2DGUIStyle style;
  // Planted before the fill; the last check of this test finds the skin's font here only if the
  // old contents were overwritten.
  style.Label.FontName = "left over";
  std::vector<std::unique_ptr<TCtrlBorder>> borders;
  CreateInterfaceSkin("res/", nullptr, style, borders);
  // Buttons.
  const TButtonStyle& b = style.Button;
  EXPECT_EQ(b.CaptionOffsetY, -2);
  EXPECT_EQ(b.Cursor, -2);
  EXPECT_EQ(b.StateImages[siDisabled].Color1, 0x80AFAFAFu);
  EXPECT_EQ(b.StateImages[siHot].Color4, 0x80FFFFFFu);
  // Pressed and normal margins both add up to 4 on each axis (2 + 2 and 1 + 3), so pressing moves
  // the contents by one pixel right and down without changing their size.
  EXPECT_EQ(b.StateImages[siPressed].Margins, (TD2DRect{2, 2, 2, 2}));
  EXPECT_EQ(b.StateImages[siNormal].Margins, (TD2DRect{1, 1, 3, 3}));
  EXPECT_EQ(b.StateImages[siDownNormal].Border, nullptr) << "no down images";
  EXPECT_EQ(b.TextureFile, "res/interface.tga");
  EXPECT_EQ(b.FontName, "Trebuchet MS10");
  EXPECT_TRUE(b.Toggle);
  EXPECT_FALSE(style.StateButton.Toggle);
  // Caption bar: five buttons from the caption strip, the menu a toggle
  // of eight images.
  const TCaptionBarStyle& c = style.CaptionBar;
  // The caption images are 13 pixels wide (104 - 91); the menu's are also 19 high (130 - 111),
  // which has to agree with its Height below.
  EXPECT_EQ(c.Close.Style.StateImages[siPressed].TextureRect, (TD2DRect{91, 22, 104, 35}));
  EXPECT_EQ(c.Minimize.Style.StateImages[siHot].TextureRect, (TD2DRect{26, 22, 39, 35}));
  EXPECT_EQ(c.Extra.Style.StateImages[siNormal].TextureRect, (TD2DRect{206, 44, 219, 57}));
  EXPECT_EQ(c.Menu.Style.StateImages[siDownPressed].TextureRect, (TD2DRect{68, 111, 81, 130}));
  EXPECT_EQ(c.Menu.Height, 19);
  EXPECT_EQ(c.Close.Style.StateImages[siNormal].TextureFile, "res/interface.tga");
  EXPECT_EQ(c.Close.Style.StateImages[siNormal].Color2, 0xFFFFFFFFu);
  EXPECT_EQ(c.Panel.Margins, (TD2DRect{38, 22, 0, 0}));
  EXPECT_EQ(c.Panel.BlendMode, 2);
  EXPECT_EQ(c.Buttons, 15);
  EXPECT_TRUE(c.AlignRight);
  // Window and its OK / Cancel look.
  const TWindowStyle& w = style.Window;
  EXPECT_EQ(w.Margins, (TD2DRect{1, 16, 3, 27}));
  // The button is 76 pixels wide and its states lie side by side: normal starts at 3 and pressed
  // two widths further, at 3 + 2 * 76 = 155.
  EXPECT_EQ(w.CloseButton.StateImages[siNormal].TextureRect, (TD2DRect{3, 84, 79, 108}));
  EXPECT_EQ(w.CloseButton.StateImages[siPressed].TextureRect, (TD2DRect{155, 84, 231, 108}));
  EXPECT_EQ(w.CloseButton.StateImages[siDisabled].TextureFile, "") << "no disabled image";
  EXPECT_EQ(w.CaptionTabExtra, 100);
  EXPECT_EQ(w.Color1, 0xFFE6E6E6u) << "an opaque body under the controls";
  EXPECT_EQ(w.Color4, 0xFFF0F0F0u);
  // Panels, groups, labels.
  EXPECT_EQ(style.Panel.Color1, 0x80FFFFFFu);
  EXPECT_EQ(style.Panel.Color3, 0xA0FFFFFFu);
  EXPECT_EQ(style.Group.TitlePanel.Color2, 0x50000000u);
  EXPECT_TRUE(style.Group.Title.Shadow);
  EXPECT_EQ(style.Group.Title.ShadowColor, 0xC4000000u);
  EXPECT_EQ(style.Label.Color, 0xD8000000u);
  EXPECT_EQ(style.Label.FontName, "Trebuchet MS10") << "the record was cleared first";
}

// Guards the addresses inside the record. They are taken from the record being filled, so the
// filled object has to stay where it is while widgets use it.
TEST(InterfaceSkin, TheWidgetRecordsReferIntoTheFilledRecord) {
  TD2DGUIStyle style;
  std::vector<std::unique_ptr<TCtrlBorder>> borders;
  CreateInterfaceSkin("res/", nullptr, style, borders);
  TCtrlBorder* g[17] = {};
  for (int i = 0; i < 16; ++i) g[i + 1] = borders[size_t(i)].get();
  // The three references into the record.
  EXPECT_EQ(style.ComboBox.ListStyle, &style.ListView);
  EXPECT_EQ(style.ListView.CheckBoxStyle, &style.CheckBox);
  EXPECT_EQ(style.ListView.ScrollBarStyle, &style.ScrollBar);
  EXPECT_EQ(style.ImageViewer.ScrollBarStyle, &style.ScrollBar);
  // A plain copy takes the pointers over as they are. The copy's combo box therefore still uses
  // the list view of the first record, which must live at least as long as the copy.
  const TD2DGUIStyle copy = style;
  EXPECT_EQ(copy.ComboBox.ListStyle, &style.ListView) << "a copy points into the record that was filled";
  // Boxes, edit boxes and the combo box.
  EXPECT_EQ(style.CheckBox.CheckedImage.TextureRect, (TD2DRect{93, 111, 106, 124}));
  EXPECT_EQ(style.CheckBox.UncheckedImage.TextureRect, (TD2DRect{81, 111, 94, 124}));
  EXPECT_EQ(style.CheckBox.LabelOffsetY, -2);
  EXPECT_EQ(style.RadioButton.CheckedImage.TextureRect, (TD2DRect{178, 112, 191, 125}));
  EXPECT_EQ(style.RadioButton.LabelOffsetY, -1);
  EXPECT_EQ(style.EditBox.Panel.Border, g[5]);
  EXPECT_EQ(style.EditBox.Cursor, -4);
  EXPECT_EQ(style.ComboBox.EditBox.Cursor, -2) << "the combo box's edit box takes the arrow";
  EXPECT_EQ(style.ComboBox.DropButton.StateImages[siNormal].TextureRect, (TD2DRect{23, 68, 34, 84}));
  EXPECT_EQ(style.ComboBox.DropButton.StateImages[siDisabled].TextureFile, "");
  EXPECT_EQ(style.ComboBox.DropButtonHeight, 17);
  EXPECT_TRUE(style.ComboBox.ReadOnly);
  EXPECT_EQ(style.ImageViewer.Border, g[5]);
  // Lists, scroll bars and track bars.
  EXPECT_EQ(style.ListView.Panel.Border, g[7]);
  EXPECT_EQ(style.ListView.RowHeight, 17);
  EXPECT_EQ(style.ListView.ListViewOptions, 14);
  const TScrollBarStyle& bar = style.ScrollBar;
  EXPECT_EQ(bar.HorzBorder, g[8]);
  EXPECT_EQ(bar.VertBorder, g[9]);
  EXPECT_EQ(bar.HorzThumbBorder, g[12]);
  EXPECT_EQ(bar.VertThumbBorder, g[13]);
  // The arrow sizes must match the rectangles below: the right arrow is 92 - 80 = 12 wide, the
  // down arrow 50 - 38 = 12 high.
  EXPECT_EQ(bar.HorzArrowWidth, 12);
  EXPECT_EQ(bar.VertArrowHeight, 12);
  EXPECT_EQ(bar.RightArrowNormal, (TD2DRect{80, 50, 92, 63}));
  EXPECT_EQ(bar.DownArrowPressed, (TD2DRect{81, 38, 94, 50}));
  EXPECT_EQ(bar.ArrowImageFile, "res/interface.tga");
  EXPECT_EQ(style.TrackBar.Border, g[14]);
  EXPECT_EQ(style.TrackBar.Margins, (TD2DRect{2, 17, 2, 0}));
  EXPECT_EQ(style.TrackBar.ThumbWidth, 9);
  EXPECT_EQ(style.TrackBar.Thumb.StateImages[siHot].Color1, 0xFFFDFDFDu);
  EXPECT_EQ(style.TrackBarVertical.Border, g[15]);
  EXPECT_EQ(style.TrackBarVertical.ThumbWidth, 17);
  // The thumb has no border of its own; it shares G1 with the normal button, so a change to G1
  // shows in both.
  EXPECT_EQ(style.TrackBarVertical.Thumb.StateImages[siNormal].Border, g[1]);
}

// Fills both skins into one border list, as the two functions only append. The planted background
// colour has to survive, unlike the label font in the interface record.
TEST(InstrumentSkin, FillsTheFrameButtonsBarsGlyphsAndNamesAndKeepsTheRest) {
  TD2DInstrumentStyle style;
  style.DisplayBackColor = 0x12345678u;
  std::vector<std::unique_ptr<TCtrlBorder>> borders;
  TD2DGUIStyle gui;
  // Made first so that the instrument borders follow at fixed places: I1 is borders[16] and I5 is
  // borders[20].
  CreateInterfaceSkin("res/", nullptr, gui, borders);
  CreateInstrumentSkin("res/", nullptr, style, borders);
  ASSERT_EQ(borders.size(), 21u) << "five more after the interface's sixteen";
  TCtrlBorder* i5 = borders[20].get();
  EXPECT_EQ(style.Border, i5);
  // The frame is cut as three by three tiles of 32 pixels: the left piece is column 0, row 1, the
  // bottom right one column 2, row 2.
  EXPECT_TRUE(Same(i5->Pieces().Rect[bpBottomRight], {64, 64, 96, 96}));
  EXPECT_TRUE(Same(i5->Pieces().Rect[bpLeft], {0, 32, 32, 64}));
  EXPECT_TRUE(Same(borders[16]->Pieces().Rect[bpTop], {98, 30, 112, 39})) << "I1";
  EXPECT_TRUE(Same(borders[19]->Pieces().Rect[bpBottomLeft], {132, 46, 139, 48})) << "I4";
  EXPECT_EQ(style.ScrollBar.HorzBorder, borders[16].get());
  EXPECT_EQ(style.ScrollBar.VertThumbBorder, borders[19].get());
  EXPECT_EQ(style.ScrollBar.UpArrowNormal, (TD2DRect{123, 30, 132, 39}));
  EXPECT_EQ(style.ScrollBar.ArrowImageFile, "res/instruments.tga");
  EXPECT_EQ(style.CloseButton.StateImages[siHot].TextureRect, (TD2DRect{39, 32, 46, 39}));
  // The down images are 24 pixels apart in the row from 96 to 112: the first starts at 24, the
  // pressed one at 48.
  EXPECT_EQ(style.Button.StateImages[siDownNormal].TextureRect, (TD2DRect{24, 96, 48, 112}));
  EXPECT_EQ(style.Button.StateImages[siDownPressed].TextureRect, (TD2DRect{48, 96, 72, 112}));
  EXPECT_EQ(style.TrackBar.TrackColor, 0x80FFFFFFu);
  EXPECT_EQ(style.TrackBar.Thumb.StateImages[siNormal].TextureRect, (TD2DRect{138, 0, 145, 9}));
  EXPECT_EQ(style.TrackBar.Thumb.StateImages[siNormal].TextureFile, "");
  EXPECT_EQ(style.TrackBar.ThumbWidth, 8);
  // Glyphs: the disabled rectangle is the enabled one, pressed one pixel on.
  struct TCase {
    int Index;
    TD2DRect Rect;
    int32_t UpX, UpY;
  } const glyphs[] = {{0, {145, 0, 155, 9}, 6, 3}, {2, {173, 10, 178, 18}, 9, 4}, {16, {198, 0, 210, 5}, 6, 5},
                      {19, {137, 10, 146, 19}, 7, 3}};
  // For glyph 0 the row gives UpY 3, so its down offset must have Y 4.
  for (const TCase& c : glyphs) {
    const TButtonGlyphLayout& g = style.Glyphs[size_t(c.Index)];
    EXPECT_EQ(g.EnabledRect, c.Rect) << c.Index;
    EXPECT_EQ(g.DisabledRect, c.Rect) << c.Index;
    EXPECT_EQ(g.UpOffset.X, c.UpX) << c.Index;
    EXPECT_EQ(g.DownOffset.Y, c.UpY + 1) << c.Index;
  }
  EXPECT_EQ(style.TextureFile, "res/instruments.tga");
  // The array counts from 0 and the file names from 01, so entry 6 is number 07.
  EXPECT_EQ(style.DashboardTextures[6], "res/instrument 07.tga");
  EXPECT_EQ(style.ClickSound, "res/beep.wav");
  EXPECT_EQ(style.EngineAlarmSound, "res/Engine alarm.wav");
  EXPECT_EQ(style.DisplayBackColor, 0x12345678u) << "not cleared first";
  EXPECT_EQ(style.DigitFontLarge, "Digital20Bold");
}

TEST(SoundSettings, DefaultToEveryGroupOnAndComeBack) {
  // The process id keeps test runs that go on at the same time out of each other's settings.
  const fs::path home = fs::temp_directory_path() / ("kv_gui_skin_" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  // The configuration directory has been redirected before this first settings call, so the user's
  // own settings are neither read nor overwritten.
  SetMainRegistryKeys("Skin test", "1.0");
  // Both start at the opposite of the expected defaults, so a read that left them untouched would
  // fail.
  int32_t groups = 0;
  bool active = false;
  ReadSoundSettings(groups, active);
  EXPECT_EQ(groups, -1);
  EXPECT_TRUE(active);
  // Mask 5 selects groups 0 and 2. Both values differ from the defaults, so the second read can
  // only pass if they were really stored.
  WriteSoundSettings(0x5, false);
  ReadSoundSettings(groups, active);
  EXPECT_EQ(groups, 5);
  EXPECT_FALSE(active);
  // EXPECT lets the test go on after a failed check, so the directory is removed in that case too.
  fs::remove_all(home);
}

}  // namespace
