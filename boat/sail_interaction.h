// How the sails of a boat, and the sails of other boats, change the wind
// each sail feels: the wind induced by a sail's circulation (a point
// vortex at its first sample point) and the shade one sail casts on
// another (the overlap of their silhouettes across the wind).
//
// Units: m, m/s, m²/s. Main thread only.
#pragma once

#include "foundation/math_types.h"

class TAeroFoil;
class TBoat;
class TBoatFrames;

// The shade that Y casts on X, 0 .. 1: the share of X's silhouette that
// Y's covers, seen along the wind X feels; 0 when either is absent or not
// set.
float SailShade(TAeroFoil* X, TAeroFoil* Y);

// The wind (world x and y, m/s) that Other's wake takes from Sail, kept in
// Shade when it is more than Shade holds: Sail's first sample point
// within the width and height of Other's sails where its wake track
// passes, the loss falling off with the distance along the track. Other
// needs a mast and two wake points and to lie more than 1/22 of its mast's
// length from OwnPosition.
void WakeShade(TBoat& Other, const TCoord3DDbl& OwnPosition, TAeroFoil& Sail, TCoord2D& Shade);

// The container's sail interaction of one force pass: the induced wind
// between the boat's own sails (with the wind of the other boats' sails,
// once per sail), the shading of the jib, genaker and spinnaker, and the
// shade of the other boats' wakes.
void ApplySailInteraction(TBoatFrames& Container);
