#!/bin/sh
# Regenerates the hull mesh of the default content's barge
# (content/boats/Barge) with the generator built in the given build folder.
set -e
build=${1:-build/test}
top=$(dirname "$0")/../..
"$build/boat/boat_make_box_hull" "$top/content/boats/Barge/3DObjects/BargeHull.mesh" 10 4 2 1
