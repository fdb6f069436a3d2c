#!/usr/bin/env python3
"""Prints the turning propeller of a screw shaft as boat-file text: a
TScrew (which its TScrewFrame turns with the shaft) holding the hub and
one blade object a blade, each blade placed round the shaft by its matrix.

    propeller_text.py <name> <blades> <pitch angle> <dir> <hub x> <indent> [<meshes>]

The blade mesh (<meshes>Blade.mesh, <meshes> the name unless given) is a fin standing from the shaft's axis
at z = 0 out to its tip, its chord along x; each blade is turned about its
span by a right angle less the pitch angle (rad), so that its chord lies
at the pitch angle to the plane the blades turn in, the other way for a
left-handed screw (dir -1), and then about the shaft (x) by its place
among the blades. The hub mesh (<meshes>Hub.mesh) is a round body laid aft
from its front at <hub x>. Matrices are row-vector ones (translation in the
last row), as the frame reader takes them. The same text every run.
"""

import math
import sys


def num(v):
    if abs(v) < 5e-7:
        v = 0.0
    text = "%.6g" % v
    return "0" if text == "-0" else text


def matrix(theta, alpha):
    # Rz(alpha) then Rx(theta), row vectors.
    ca, sa, ct, st = math.cos(alpha), math.sin(alpha), math.cos(theta), math.sin(theta)
    rz = [[ca, sa, 0], [-sa, ca, 0], [0, 0, 1]]
    rx = [[1, 0, 0], [0, ct, st], [0, -st, ct]]
    m = [[sum(rz[i][k] * rx[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    return [m[0] + [0], m[1] + [0], m[2] + [0], [0, 0, 0, 1]]


def main():
    if len(sys.argv) not in (7, 8):
        sys.stderr.write(__doc__)
        return 2
    name, blades, pitch, hand, hub_x, indent = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), \
        int(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6])
    meshes = sys.argv[7] if len(sys.argv) == 8 else name
    pad = " " * indent
    alpha = (math.pi / 2 - pitch) * (1 if hand >= 0 else -1)
    out = [pad + "object %sPropeller: TScrew" % name,
           pad + "  object %sHub: TD3DObject" % name,
           pad + "    Position = (",
           pad + "      " + num(hub_x),
           pad + "      0",
           pad + "      0)",
           pad + "    FileName = '%sHub.mesh'" % meshes,
           pad + "  end"]
    for k in range(blades):
        m = matrix(2 * math.pi * k / blades, alpha)
        values = [num(v) for row in m for v in row]
        out.append(pad + "  object %sBlade%d: TD3DObject" % (name, k + 1))
        out.append(pad + "    Matrix = (")
        for i, v in enumerate(values):
            out.append(pad + "      " + v + (")" if i == len(values) - 1 else ""))
        out.append(pad + "    FileName = '%sBlade.mesh'" % meshes)
        out.append(pad + "  end")
    out.append(pad + "end")
    sys.stdout.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
