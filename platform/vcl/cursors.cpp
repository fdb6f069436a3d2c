/*
 * Hands out Qt cursors by number, looking first in the registry that RegisterCursor fills and then
 * among the standard shapes. A registration therefore wins over the built-in shape of the same
 * number, negative ones included.
 */
#include "platform/vcl/cursors.h"

#include <map>

namespace {
// The map is built on the first call, so a registration made during static initialisation finds it
// ready.
std::map<TCursor, QCursor>& Registry() {
  static std::map<TCursor, QCursor> registry;
  return registry;
}
}  // namespace

void RegisterCursor(TCursor Id, const QCursor& Cursor) { Registry()[Id] = Cursor; }

bool CursorRegistered(TCursor Id) { return Registry().count(Id) != 0; }

QCursor CursorFor(TCursor Id) {
  if (auto it = Registry().find(Id); it != Registry().end()) return it->second;
  switch (Id) {
    case crNone: return QCursor(Qt::BlankCursor);
    case crCross: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    // Qt names diagonals by their stroke: BDiag rises to the right, which is north-east to
    // south-west.
    case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS: return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE: return QCursor(Qt::SizeHorCursor);
    case crUpArrow: return QCursor(Qt::UpArrowCursor);
    case crHourGlass: return QCursor(Qt::WaitCursor);
    case crDrag: return QCursor(Qt::DragCopyCursor);
    case crNoDrop:
    case crNo: return QCursor(Qt::ForbiddenCursor);
    case crHSplit: return QCursor(Qt::SplitHCursor);
    case crVSplit: return QCursor(Qt::SplitVCursor);
    case crHelp: return QCursor(Qt::WhatsThisCursor);
    case crHandPoint:
    case crOverlayHandPoint: return QCursor(Qt::PointingHandCursor);
    case crSizeAll: return QCursor(Qt::SizeAllCursor);
    // crDefault and crArrow end here too, having no case of their own.
    default: return QCursor(Qt::ArrowCursor);
  }
}
