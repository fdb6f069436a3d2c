// TD2DGUIStyle: the skin of the overlay's widgets, one plain record with a
// style sub-record per widget kind. The skin loader fills one; windows pass
// its sub-records to the widget creation functions, which copy what they
// need through the widget's ApplyStyle, so the record may change or go
// after the widgets exist. Strings are owned by the record; borders are
// held by reference and belong to the skin's creator.
//
// The sub-records of the widgets built so far are here, in the record's
// order; the check boxes, combo boxes, edit boxes, image viewers, list
// views, radio buttons, scroll bars and track bars add theirs beside them.
#pragma once

#include "overlaygui/d2d_button.h"
#include "overlaygui/d2d_caption_bar.h"
#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_panel.h"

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
  TGroupStyle Group;
  // Plain labels.
  TLabelStyle Label;
  // Plain panels.
  TPanelStyle Panel;
  // Toggle buttons (the settings windows' page selectors).
  TButtonStyle StateButton;
  // Windows, with their close button.
  TWindowStyle Window;
};
