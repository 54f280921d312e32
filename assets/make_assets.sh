#!/usr/bin/env bash
# Makes Velquor's own sound and image assets. The outputs are committed; run
# this again only to change them. Needs sox (with libsox-fmt-mp3) and ImageMagick.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
convert=/usr/bin/convert
font="$here/fonts/LeagueSpartan-Bold.otf"

# A note: a sine with a few overtones and a bell-like decay.
note() { # out seconds frequency
  sox -n -r 44100 -c 1 "$1" synth "$2" sine "$3" sine "$(awk "BEGIN{print $3*2}")" sine "$(awk "BEGIN{print $3*3}")" \
    remix 1v0.6,2v0.25,3v0.15 fade q 0.005 "$2" "$(awk "BEGIN{print $2*0.85}")" gain -n -3
}
chime() { # out note-files...
  local out="$1"; shift
  sox "$@" -C 128 "$out" gain -n -1
}

# 1: two-tone "ding-dong" (E6, C6)
note "$tmp/a1.wav" 0.45 1318.5; note "$tmp/a2.wav" 0.75 1046.5
chime "$here/sounds/sound1.mp3" "$tmp/a1.wav" "$tmp/a2.wav"
# 2: rising triad (C5, E5, G5)
note "$tmp/b1.wav" 0.25 523.25; note "$tmp/b2.wav" 0.25 659.25; note "$tmp/b3.wav" 0.6 783.99
chime "$here/sounds/sound2.mp3" "$tmp/b1.wav" "$tmp/b2.wav" "$tmp/b3.wav"
# 3: falling triad (G5, E5, C5), the classic announcement
note "$tmp/c1.wav" 0.3 783.99; note "$tmp/c2.wav" 0.3 659.25; note "$tmp/c3.wav" 0.7 523.25
chime "$here/sounds/sound3.mp3" "$tmp/c1.wav" "$tmp/c2.wav" "$tmp/c3.wav"
# 4: a single bright bell (A5) struck twice
note "$tmp/d1.wav" 0.35 880; note "$tmp/d2.wav" 0.9 880
chime "$here/sounds/sound4.mp3" "$tmp/d1.wav" "$tmp/d2.wav"

# Branded panel: background, logo and name plate for the customer firm Zelvar.
"$convert" -size 1920x1080 gradient:'#0b2a4a'-'#14538a' \
  \( -size 1920x1080 xc:none -fill 'rgba(255,255,255,0.06)' \
     -draw 'circle 1650,180 1650,700' -draw 'circle 200,1000 200,1400' \) -composite \
  -strip "$here/images/bgzelvar.png"
"$convert" -size 900x240 xc:none \
  -fill '#f5b400' -draw 'roundrectangle 10,30 190,210 40,40' \
  -fill '#0b2a4a' -font "$font" -pointsize 150 -draw "text 45,180 'Z'" \
  -fill white -font "$font" -pointsize 150 -draw "text 230,185 'ZELVAR'" \
  -strip "$here/images/logozelvards.png"
"$convert" -size 1200x400 xc:none \
  -fill 'rgba(0,0,0,0.25)' -draw 'roundrectangle 14,22 1194,394 70,70' \
  -fill '#f5b400' -draw 'roundrectangle 0,0 1180,372 70,70' \
  -fill '#0b2a4a' -draw 'roundrectangle 14,14 1166,358 58,58' \
  -strip "$here/images/nomezelvards.png"
# The application icon.
"$convert" -size 256x256 xc:none -fill '#0d47a1' -draw 'roundrectangle 8,8 247,247 48,48' \
  -fill '#ffd54f' -draw 'roundrectangle 40,176 215,200 10,10' \
  -fill white -font "$font" -pointsize 190 -gravity center -annotate +0-12 'V' \
  -strip "$here/images/velquor.png"
echo "assets written to $here/sounds and $here/images"
