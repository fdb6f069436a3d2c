// The overlay's skin: the GUI style record filled from the fixed pixel
// layout of "interface.tga", the instrument style record from that of
// "instruments.tga", and the per-user sound switches.
//
// The loader reads no image: it makes control borders whose pieces are
// pixel rectangles of the image and style records that name the image and
// the rectangles of every widget state. The textures load later, when the
// widgets take the file names; another image drawn to the same layout
// re-skins the whole overlay.
//
// Three sub-records refer into the record itself: the combo box to the
// list view, the list view to the check box and the scroll bar, the image
// viewer to the scroll bar. A copy of the record keeps pointing into the
// record that was filled, so fill the record that the widgets will use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instruments/d2d_instrument_style.h"
#include "overlaygui/d2d_gui_style.h"

class TCtrlBorder;
class TDirect3D;

// The names the skin puts into the records.
inline constexpr const char* kSkinFont = "Trebuchet MS10";
inline constexpr const char* kInterfaceImage = "interface.tga";
// The borders of one interface skin, in the order made (G1 to G16).
inline constexpr int32_t kInterfaceBorderCount = 16;

// Clears Style and fills it; ResourcePath is joined to the image name as
// it is (it must end with a delimiter). The sixteen borders are made
// through Direct3D (plain ones without a device) and appended to Borders,
// which owns them: keep it as long as the styles are in use.
void CreateInterfaceSkin(const std::string& ResourcePath, TDirect3D* Direct3D, TD2DGUIStyle& Style,
                         std::vector<std::unique_ptr<TCtrlBorder>>& Borders);

// Fills the instrument skin from "instruments.tga" beside the instrument
// sounds and dashboard images in ResourcePath: borders I1 to I5 (appended
// to Borders, which owns them), the frame, buttons, scroll bar, track bar,
// glyphs, texture and sound names. The record is not cleared first: what
// the skin does not set keeps its value.
void CreateInstrumentSkin(const std::string& ResourcePath, TDirect3D* Direct3D, TD2DInstrumentStyle& Style,
                          std::vector<std::unique_ptr<TCtrlBorder>>& Borders);
inline constexpr const char* kInstrumentImage = "instruments.tga";
inline constexpr int32_t kInstrumentBorderCount = 5;

// The enabled sound groups (bit mask, -1 all) and the master switch, per
// user under "Devices"; all groups and sound on when nothing is stored.
void ReadSoundSettings(int32_t& SoundGroups, bool& SoundActive);
void WriteSoundSettings(int32_t SoundGroups, bool SoundActive);
