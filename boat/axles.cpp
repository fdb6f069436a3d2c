/*
 * Registers the axle class with its turning sense published.
 */
#include "boat/axles.h"

#include "platform/core/typinfo.h"

static const TPropList* AxleProps() {
  // Built at the first call, then shared by later ones.
  static const TPropList list{
      Prop::Integer("Dir", &TAxle::Dir, &TAxle::SetDir, 1).Measures(quNumber),
  };
  return &list;
}
KV_IMPLEMENT_CLASS_PROPS(TAxle, TBoatFrame, &AxleProps)
