# Sourced by the boats' content scripts: the pieces of boat-file and style
# text that more than one boat is made of.

# The boat file's head, down to the boat's draft: the file signature, the
# header object with the boat's class GUID and her name, and the boat
# object opened.
# Usage: boat_file_head <name> <GUID in braces> <Z0>
boat_file_head() {
cat <<HEAD
KORVAAL RTTIFile001A
object TRTTIFileHeader
  Header = 'Korvaal Boat 1.00'
  GUIDStr = '$2'
  Version = 16777216
  DescEnglish = '$1'
end
object $1: TBoat
  Z0 = $3
HEAD
}

# The water, the wind, the horn and, given "engine", the engine and its
# cooling water a boat hears: the Skiff's, copied into <out>/Sounds.
# Usage: skiff_sounds <out> [engine]
skiff_sounds() {
  for sound in BuoyCollision Horn Wind Spray; do
    cp "$top/content/boats/Skiff/Sounds/$sound.wav" "$1/Sounds/$sound.wav"
  done
  if [ "$2" = engine ]; then
    for sound in Engine Coolwater; do
      cp "$top/content/boats/Skiff/Sounds/$sound.wav" "$1/Sounds/$sound.wav"
    done
  fi
}

# The collision spheres of a hull, as the boat-file text of the part
# container's "CollisionSpheres.Items". A row of spheres along the centre
# line, each of the hull's half beam, from a sphere's radius inside the
# stern to one inside the bow, no more than a radius apart, their centres
# at Z (the waterline or a little above), so that another hull or a buoy
# meets them where it would meet her topsides.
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

# The sound a sheet makes as it runs through its block, the block's tick
# every 4 cm of rope at the rope's second point (the block), as boat-file
# text in a sheet's object.
sheet_block_sound() {
  cat <<'SOUND'
      Sounds = <
        item
          FileName = 'block.wav'
          TickDist = 0.04
          PointIndex = 1
        end>
SOUND
}

# A sheet led from a boom's clew through a block to the hand, with the
# block's sound: name, class, rope radius, rope length, the boom's frame
# and the clew's x on it, the frame of the block and the hand, then the
# block and the hand each as x y z and the length of rope out to it.
# Usage: block_sheet <name> <class> <radius> <length> <boom> <clew x>
#   <parts> <x> <y> <z> <len> <x> <y> <z> <len>
block_sheet() {
cat <<SHEET
    object $1: $2
      Radius = $3
      MaterialName = 'Polyester'
      RopeLength = $4
      PullyIndex = 1
      HandIndex = 2
      Points = <
        item
          Frame = $5
          Fixed = True
          Pos = (
            $6
            0
            0)
        end
        item
          Frame = $7
          Len = ${11}
          Fixed = True
          Pos = (
            $8
            $9
            ${10})
        end
        item
          Frame = $7
          Len = ${15}
          Fixed = True
          Pos = (
            ${12}
            ${13}
            ${14})
        end>
$(sheet_block_sound)
    end
SHEET
}

# A stainless shroud from its chain plate over its spreader's end to the
# hounds: name, radius, the frames of the chain plate and the mast, the
# chain plate's x, y and z, the spreader end's y and z and the hounds' z
# on the mast. The y values are given without sign: the sign comes first
# ("" or "-").
# Usage: shroud_rope <name> <radius> <parts> <mast> <sign> <x> <y> <z>
#   <spreader y> <spreader z> <hounds z>
shroud_rope() {
cat <<SHROUD
    object $1: TRope
      Radius = $2
      MaterialName = 'RVS 7*19'
      Points = <
        item
          Frame = $3
          Pos = (
            $6
            ${5}$7
            $8)
        end
        item
          Frame = $4
          Pos = (
            0
            ${5}$9
            ${10})
        end
        item
          Frame = $4
          Pos = (
            0
            0
            ${11})
        end>
    end
SHROUD
}

# Writes a visual style file,
# the materials a boat wears in one style (topsides in a colour over a
# texture, a dark blue bottom), as component text with CR LF line ends.
# Usage: topsides_style <file> <object name> <colour> <description> <texture>
topsides_style() {
  sed 's/$/\r/' > "$1" <<STYLE
object $2: TStoredVisualStyle
  VisualStyle = <
    item
      Color = $3
      Description = '$4'
      Name = 'Topsides'
      Texture = '$5'
      TextureSupported = True
    end
    item
      Color = \$FF1A3373
      Description = 'Dark blue bottom'
      Name = 'Bottom'
      TextureSupported = False
    end>
end
STYLE
}
