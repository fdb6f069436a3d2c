/*
 * Paints a tab control entirely by itself, from back to front: the background, the raised panel
 * around the active page, the unselected tabs and last the selected one. The setters and the
 * overridden events only store state and invalidate, and Paint reads that state afresh.
 */
#include "foundation/vcl/page_control_ex.h"

KV_IMPLEMENT_CLASS(TPageControlEx, TPageControl)

TPageControlEx::TPageControlEx(TComponent* AOwner) : TPageControl(AOwner) {
  // Picture changes reach the screen through this handler; SetBackground has no Invalidate of its
  // own.
  FBackground.OnChange = MakeDelegate<&TPageControlEx::BackgroundChanged>(this);
}

void TPageControlEx::SetBackground(TPicture* Value) { FBackground.Assign(Value); }

void TPageControlEx::SetBackgroundColor(TColor Value) {
  FBackgroundColor = Value;
  Invalidate();
}

void TPageControlEx::SetBackgroundOffset(TBackgroundOffset Value) {
  FBackgroundOffset = Value;
  Invalidate();
}

void TPageControlEx::Change() {
  // The selected tab is drawn larger than the rest, so a page change alters the old tab as well as
  // the new one.
  Invalidate();
  TPageControl::Change();
}

void TPageControlEx::ApplyBounds() {
  TPageControl::ApplyBounds();
  // A move shows another part of a shared background.
  Invalidate();
}

void TPageControlEx::PaintBackground(TPaintCanvas& Canvas) {
  if (FBackground.Width() > 0 && FBackground.Height() > 0) {
    // Source and target have the same size, so nothing is stretched. At Left 40 the copy starts at
    // picture column 40. With boImage it starts at -1, which puts the picture's first pixel at 1,1
    // of the control.
    const int sx = FBackgroundOffset == boParent ? Left() : -1;
    const int sy = FBackgroundOffset == boParent ? Top() : -1;
    // Outside the picture the copy shows the background colour.
    Canvas.Brush.Color = FBackgroundColor;
    Canvas.FillRect({0, 0, Width(), Height()});
    Canvas.CopyRect({0, 0, Width(), Height()}, FBackground.Image(), {sx, sy, sx + Width(), sy + Height()});
  } else {
    Canvas.Brush.Color = FBackgroundColor;
    Canvas.FillRect({0, 0, Width(), Height()});
  }
}

void TPageControlEx::Paint(TPaintCanvas& Canvas) {
  PaintBackground(Canvas);
  TTabSheet* active = ActivePage();
  const int activeTop = active ? active->Top() : 0;
  TRect r{0, 0, Width(), Height()};
  // The panel begins 4 pixels above the page, and without an active page it covers the whole
  // control.
  if (active) r.Top = activeTop - 4;
  Canvas.Brush.Color = Color();
  Canvas.FillRect(r);
  TRect edge = r;
  Canvas.DrawEdge(edge, BDR_RAISEDOUTER | BDR_RAISEDINNER, BF_BOTTOM | BF_RIGHT);
  Canvas.Pen.Color = clBtnHighlight;
  Canvas.MoveTo(r.Left, r.Bottom - 2);
  Canvas.LineTo(r.Left, r.Top);
  Canvas.LineTo(r.Right - 1, r.Top);
  if (RowCount() > 1) Canvas.FillRect({3, 4, Width() - 4, activeTop - 5});
  const int selected = ActivePageIndex();
  if (selected < 0) return;
  // Going from right to left lets each tab overlap its right neighbour. The selected tab comes
  // last because it reaches over both sides.
  for (int i = PageCount() - 1; i >= 0; --i)
    if (i != selected) PaintTab(Canvas, i, false, i == selected + 1);
  PaintTab(Canvas, selected, true, false);
}

void TPageControlEx::PaintTab(TPaintCanvas& Canvas, int Index, bool Selected, bool RightOfSelected) {
  TRect t = TabRect(Index);
  int cx, cy;
  Canvas.Brush.Color = Color();
  if (Selected) {
    t.Left -= 1;
    t.Top -= 1;
    // The dark line is drawn at Right + 1, so this limit keeps it inside the control: for a width
    // of 200, Right is at most 198 and the line at most 199.
    t.Right = std::min(t.Right + 1, Width() - 2);
    Canvas.FillRect({t.Left, t.Top, t.Right, t.Bottom + 1});
    cx = t.Left + (t.Right - t.Left) / 2;
    cy = t.Top + (t.Bottom - t.Top - 1) / 2;
  } else {
    t = {t.Left + 1, t.Top + 1, t.Right - 2, t.Bottom};
    Canvas.FillRect({RightOfSelected ? t.Left + 2 : t.Left, t.Top, t.Right, t.Bottom});
    cx = t.Left + (t.Right - t.Left) / 2;
    cy = t.Top + (t.Bottom - t.Top) / 2;
  }
  Canvas.Pen.Color = clBtnHighlight;
  // The left edge and corner are left out here, where the selected tab adjoins.
  if (RightOfSelected) {
    Canvas.MoveTo(t.Left + 2, t.Top - 1);
    Canvas.LineTo(t.Right, t.Top - 1);
  } else {
    Canvas.MoveTo(t.Left - 1, t.Bottom);
    Canvas.LineTo(t.Left - 1, t.Top + 1);
    Canvas.LineTo(t.Left + 1, t.Top - 1);
    Canvas.LineTo(t.Right, t.Top - 1);
  }
  const int extra = t.Right == Width() - 2 ? 1 : 0;
  Canvas.Pen.Color = clBtnShadow;
  Canvas.MoveTo(t.Right, t.Top + 1);
  Canvas.LineTo(t.Right, t.Bottom + extra);
  Canvas.Pen.Color = cl3DDkShadow;
  Canvas.MoveTo(t.Right, t.Top);
  Canvas.LineTo(t.Right + 1, t.Top + 1);
  Canvas.LineTo(t.Right + 1, t.Bottom + extra);

  const std::string& text = Pages(Index)->Caption();
  // The font must be set before measuring, or the extent would not fit the drawn text.
  Canvas.Font.Assign(Font());
  const TSize size = Canvas.TextExtent(text);
  // The extra pixel makes up for halving odd sizes: a width of 21 around 50 gives 39 to 60, the
  // full 21.
  Canvas.DrawText(text, TRect{cx - size.cx / 2 - 1, cy - size.cy / 2 - 1, cx + size.cx / 2, cy + size.cy / 2},
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
