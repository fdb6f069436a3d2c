# Sourced by the sailing boats' content scripts: the sound a fore sheet
# makes as it runs through its block, the block's tick every 4 cm of rope
# at the rope's second point (the block), as boat-file text in a sheet's
# object.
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
