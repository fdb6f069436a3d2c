# Sourced by the boats' content scripts: the collision spheres of a hull,
# as the boat-file text of the part container's "CollisionSpheres.Items".
# A row of spheres along the centre line, each of the hull's half beam,
# from a sphere's radius inside the stern to one inside the bow, no more
# than a radius apart, their centres at Z (the waterline or a little
# above), so that another hull or a buoy meets them where it would meet
# her topsides.
# Usage: hull_spheres <length> <beam> <z>
hull_spheres() {
  awk -v l="$1" -v b="$2" -v z="$3" 'function num(v,  s) {
      s = sprintf("%.3f", v); sub(/0+$/, "", s); sub(/\.$/, "", s); if (s == "-0") s = "0"; return s
    }
    BEGIN {
      r = b / 2; span = l - 2 * r; n = int(span / r); if (n * r < span) n++; n++
      print "    CollisionSpheres.Items = ("
      for (i = 0; i < n; i++) {
        x = -span / 2 + span * i / (n - 1)
        printf "      (\n        (\n          %s\n          0\n          %s)\n        %s)%s\n", num(x), num(z), num(r), i == n - 1 ? ")" : ""
      }
    }'
}
