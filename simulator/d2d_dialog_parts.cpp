#include "simulator/d2d_dialog_parts.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "kvlib/core/dates.h"
#include "overlaygui/d2d_msg_box.h"

#include "overlaygui/d2d_form.h"
#include "overlaygui/d2d_gui_style.h"
#include "overlaygui/d2d_label.h"
#include "overlaygui/d2d_panel.h"

void CreateDialogButtons(TD2DWindow* Window, const TD2DGUIStyle& Style, TD2DClickEvent OnOK,
                         TD2DClickEvent OnCancel, TD2DImageButton*& OKButton, TD2DImageButton*& CancelButton) {
  const TD2DRect m = Window->Margins();
  const int32_t top = Window->Height() - m.Bottom;
  CreateD2DImageButton(OKButton, Window, Window->Width() - m.Right - 152, top, 76, 24, std::move(OnOK),
                       Style.Window.CloseButton);
  CreateD2DImageButton(CancelButton, Window, Window->Width() - m.Right - 76, top, 76, 24, std::move(OnCancel),
                       Style.Window.CloseButton);
}

void CreateGroupBox(TD2DWindow* Window, const TD2DGUIStyle& Style, int32_t Left, int32_t Top, int32_t Width,
                    int32_t Height, TD2DLabel*& Title, TD2DPanel*& Frame) {
  TD2DPanel* titlePanel = nullptr;
  CreateD2DPanel(titlePanel, Window, Left, Top, 100, 14, Style.Group.TitlePanel);
  CreateD2DLabel(Title, titlePanel, 2, -3, 100, 17, Style.Group.Title);
  CreateD2DPanel(Frame, Window, Left, Top + 14, Width, Height, Style.Group.Frame);
}

namespace {

// Writes Date by a picture of the user's formats onto Out.
void AppendPicture(TDateTime Date, const std::string& Picture, std::string& Out) {
  const TFormatSettings& fs = LocaleFormatSettings();
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  kvlib::DecodeDateTime(Date, y, mo, d, h, mi, s, ms);
  const bool twelve = Picture.find("ampm") != std::string::npos;
  char buf[16];
  for (size_t i = 0; i < Picture.size();) {
    if (Picture.compare(i, 4, "ampm") == 0) {
      Out += h < 12 ? fs.TimeAMString : fs.TimePMString;
      i += 4;
      continue;
    }
    const char c = char(std::tolower(static_cast<unsigned char>(Picture[i])));
    size_t n = 1;
    while (i + n < Picture.size() && std::tolower(static_cast<unsigned char>(Picture[i + n])) == c) ++n;
    auto number = [&](int Value, bool TwoDigits) {
      std::snprintf(buf, sizeof buf, TwoDigits ? "%02d" : "%d", Value);
      Out += buf;
    };
    switch (c) {
      case 'd':
        if (n >= 3 && y > 0)
          Out += (n == 3 ? fs.ShortDayNames : fs.LongDayNames)[size_t(kvlib::DayOfWeek(Date) - 1) % 7];
        else
          number(d, n >= 2);
        break;
      case 'm':
        if (n >= 3 && mo >= 1)
          Out += (n == 3 ? fs.ShortMonthNames : fs.LongMonthNames)[size_t(mo - 1) % 12];
        else
          number(mo, n >= 2);
        break;
      case 'y': n >= 3 ? number(y, false) : number(y % 100, true); break;
      case 'h': number(twelve ? (h % 12 == 0 ? 12 : h % 12) : h, n >= 2); break;
      case 'n': number(mi, n >= 2); break;
      case 's': number(s, n >= 2); break;
      case '/': Out.append(n, fs.DateSeparator); break;
      case ':': Out.append(n, fs.TimeSeparator); break;
      default: Out.append(Picture, i, n); break;
    }
    i += n;
  }
}

}  // namespace

std::string ShortDateText(TDateTime Date) {
  if (!std::isfinite(Date)) return {};
  const TFormatSettings& fs = LocaleFormatSettings();
  std::string out;
  AppendPicture(Date, fs.ShortDateFormat.empty() ? std::string("m/d/yyyy") : fs.ShortDateFormat, out);
  return out;
}

std::string ShortDateLongTimeText(TDateTime Date) {
  if (!std::isfinite(Date)) return {};
  const TFormatSettings& fs = LocaleFormatSettings();
  std::string out = ShortDateText(Date) + " ";
  AppendPicture(Date, fs.LongTimeFormat.empty() ? std::string("hh:nn:ss") : fs.LongTimeFormat, out);
  return out;
}

void ShowDialogError(TD2DControl* Control, const std::string& Text, const TD2DGUIStyle& Style) {
  // Type 1: an error box with its OK button.
  D2DMessageDlg(Control, "", Text, 1, mbtOK, nullptr, Style);
}
