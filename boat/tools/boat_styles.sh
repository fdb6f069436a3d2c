# Sourced by the motor boats' content scripts: writes a visual style file,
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
