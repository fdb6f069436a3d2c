// TD2DGUIStyle: the skin of the overlay's widgets, one plain record with a
// style sub-record per widget kind, in this order. The skin loader fills
// one; windows pass its sub-records to the widget creation functions, which
// copy what they need through the widget's ApplyStyle, so the record may
// change or go after the widgets exist. Strings are owned by the record;
// borders are held by reference and belong to the skin's creator.
//
// Three sub-records refer into the same record, and the skin loader sets
// the references: ComboBox.ListStyle to ListView, ListView.CheckBoxStyle
// to CheckBox and ListView.ScrollBarStyle to ScrollBar, and
// ImageViewer.ScrollBarStyle to ScrollBar. A list view (also the one in a
// combo box) keeps its check box reference and reads it whenever its rows
// change, so the record must outlive such list views. A copy of the record
// keeps pointing into the record it was copied from.
#pragma once

#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_caption_bar.h"
#include "overlaygui/d2d_check_box.h"
#include "overlaygui/d2d_combo_box.h"
#include "overlaygui/d2d_edit_box.h"
#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_image_viewer.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_list_view.h"
#include "overlaygui/d2d_panel.h"
#include "overlaygui/d2d_scroll_bar.h"
#include "overlaygui/d2d_track_bar.h"

// A group box has no class of its own: a window builds it from two panels
// and a label.
struct TGroupStyle {
  // The panel that frames the group's controls.
  TPanelStyle Frame;
  // The label with the group's title.
  TLabelStyle Title;
  // The small panel on the frame's top edge that carries the title.
  TPanelStyle TitlePanel;
};

struct TD2DGUIStyle {
  // Ordinary push buttons.
  TButtonStyle Button;
  // Caption bars: five button styles and the bar's panel.
  TCaptionBarStyle CaptionBar;
  TCheckBoxStyle CheckBox;
  // Drop button, edit box and a reference to ListView.
  TComboBoxStyle ComboBox;
  TEditBoxStyle EditBox;
  TGroupStyle Group;
  // Border, colour and a reference to ScrollBar.
  TImageViewerStyle ImageViewer;
  // Plain labels.
  TLabelStyle Label;
  // References to CheckBox and ScrollBar.
  TListViewStyle ListView;
  // Plain panels.
  TPanelStyle Panel;
  TRadioButtonStyle RadioButton;
  TScrollBarStyle ScrollBar;
  // Toggle buttons (the settings windows' page selectors).
  TButtonStyle StateButton;
  // Horizontal and vertical track bars.
  TTrackBarStyle TrackBar;
  TTrackBarStyle TrackBarVertical;
  // Windows, with their close button.
  TWindowStyle Window;
};
