// How the sails of a boat, and the sails of other boats, change the wind
// each sail feels: the wind induced by a sail's circulation (a point
// vortex at its first sample point) and the shade one sail casts on
// another (the overlap of their silhouettes across the wind).
//
// Units: m, m/s, m²/s. Main thread only.
#pragma once

class TAeroFoil;
class TBoatFrames;

// The shade that Y casts on X, 0 .. 1: the share of X's silhouette that
// Y's covers, seen along the wind X feels; 0 when either is absent or not
// set.
float SailShade(TAeroFoil* X, TAeroFoil* Y);

// The container's sail interaction of one force pass: the induced wind
// between the boat's own sails (with the wind of the other boats' sails)
// and the shading of the jib, genaker and spinnaker.
void ApplySailInteraction(TBoatFrames& Container);
