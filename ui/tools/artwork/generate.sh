#!/usr/bin/env bash
# Draws the front end's artwork and the program's window and bundle icons with ImageMagick.
# A developer tool: its outputs are committed, the build and CI never run it. The same
# ImageMagick version gives the same files (metadata stripped, no timestamps, no random input).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
ui="$(cd "$here/../.." && pwd)"
art="$ui/src/assets/art"
icons="$(cd "$ui/.." && pwd)/products/solvenar_app/icons"
mkdir -p "$art" "$icons"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

IM=(convert -limit thread 2)
STRIP=(-strip -define png:exclude-chunk=date,time,tIME)

# The heart of the badge, on a 1080 grid.
HEART="M 540,800 C 250,610 250,360 420,330 C 490,318 525,360 540,400 C 555,360 590,318 660,330 C 830,360 830,610 540,800 Z"

logo() { # out.png (1080 x 1080, RGBA, transparent corners)
  local out="$1"
  "${IM[@]}" -size 1080x1080 radial-gradient:'#A9C4F5-#4E3C9C' "$tmp/disc.png"
  "${IM[@]}" -size 1080x1080 xc:black -fill white -draw "circle 540,540 540,24" "$tmp/disc-mask.png"
  "${IM[@]}" "$tmp/disc.png" "$tmp/disc-mask.png" -alpha off -compose CopyOpacity -composite "$tmp/badge.png"
  "${IM[@]}" -size 1080x1080 xc:none -fill none -stroke 'rgba(255,255,255,0.55)' -strokewidth 18 \
    -draw "circle 540,540 540,70" "$tmp/ring.png"
  "${IM[@]}" -size 1080x1080 xc:none -fill '#FFB347' -draw "path '$HEART'" -blur 0x46 "$tmp/glow.png"
  "${IM[@]}" -size 1080x1080 radial-gradient:'#FFE89A-#F08A2C' "$tmp/heart-fill.png"
  "${IM[@]}" -size 1080x1080 xc:black -fill white -draw "path '$HEART'" "$tmp/heart-mask.png"
  "${IM[@]}" "$tmp/heart-fill.png" "$tmp/heart-mask.png" -alpha off -compose CopyOpacity -composite "$tmp/heart.png"
  "${IM[@]}" "$tmp/badge.png" "$tmp/ring.png" -compose over -composite \
    "$tmp/glow.png" -compose screen -composite "$tmp/heart.png" -compose over -composite \
    "$tmp/disc-mask.png" -alpha on -compose DstIn -composite \
    "${STRIP[@]}" -depth 8 PNG32:"$out"
}

# A soft scene: a two-colour gradient, blurred light blobs and a horizon of gentle waves, drawn at
# a quarter of the size and enlarged so that it stays smooth.
scene() { # width height top bottom glow accent variant out [format options...]
  local w="$1" h="$2" top="$3" bottom="$4" glow="$5" accent="$6" variant="$7" out="$8"
  shift 8
  local sw=$((w / 4)) sh=$((h / 4))
  local sx=$(( (sw * (20 + variant * 13 % 60)) / 100 )) sy=$(( sh * 30 / 100 ))
  local r=$(( sh * (18 + variant % 4 * 4) / 100 ))
  local wave1 wave2
  wave1="M 0,$((sh * 70 / 100)) C $((sw / 4)),$((sh * (58 + variant % 5) / 100)) $((sw / 2)),$((sh * 82 / 100)) $sw,$((sh * 66 / 100)) L $sw,$sh L 0,$sh Z"
  wave2="M 0,$((sh * 84 / 100)) C $((sw / 3)),$((sh * 76 / 100)) $((sw * 2 / 3)),$((sh * (92 - variant % 6) / 100)) $sw,$((sh * 80 / 100)) L $sw,$sh L 0,$sh Z"
  "${IM[@]}" -size "${sw}x${sh}" gradient:"$top-$bottom" \
    -fill "$glow" -draw "circle $sx,$sy $((sx + r)),$sy" \
    -fill "rgba(255,255,255,0.35)" -draw "circle $((sw - sx / 2)),$((sh / 5)) $((sw - sx / 2 + r / 2)),$((sh / 5))" \
    -blur 0x6 \
    -fill "$accent" -draw "path '$wave1'" \
    -fill "rgba(255,255,255,0.25)" -draw "path '$wave2'" \
    -blur 0x1.2 -resize "${w}x${h}!" "$@" "$out"
}

webp() { scene "$@" -quality 72 -define webp:method=6; }

# The badge is drawn at 1080 for the icons; the page shows it at most about 160 px wide (288 at
# the largest interface scale), so it ships at 320: a tenth of the decoded memory.
logo "$tmp/SolvenarApp-1080.png"
"${IM[@]}" "$tmp/SolvenarApp-1080.png" -resize 320x320 "${STRIP[@]}" PNG32:"$art/SolvenarApp.png"
scene 1600 914 '#F6E7F2' '#8FA9E6' '#FFE1A8' '#7D6CC8' 1 PNG8:"$art/Banner.png" "${STRIP[@]}" +dither -colors 200
webp 1200 600 '#CFDDF8' '#6F95DB' '#FFE6B0' '#8C7AD6' 2 "$art/seralune.webp"
webp 1200 600 '#E9E1F7' '#8E7CCB' '#FFF1C9' '#5F7FCF' 3 "$art/study.webp"
webp 1200 600 '#F8E3E6' '#C98AA6' '#FFE3C4' '#9C6BB2' 4 "$art/support.webp"
webp 1200 600 '#DDF3F1' '#5FAFB8' '#FFF0C2' '#4C7FB0' 5 "$art/community.webp"
webp 1200 600 '#F3EBDC' '#B89A6A' '#FFF4D6' '#7E6A9E' 6 "$art/tools-and-materials.webp"
scene 1672 941 '#F4EEF8' '#7F9FE0' '#FFE4B5' '#A8DEE7' 7 "$tmp/backdrop.png"
"${IM[@]}" "$tmp/backdrop.png" -alpha off "${STRIP[@]}" -type TrueColor -depth 8 PNG24:"$art/solvenar-app-seralune-backdrop-16x9.png"
scene 927 1388 '#2D2A5A' '#7C5FA8' '#F6D58E' '#C9B6EE' 8 "$tmp/cover.png"
"${IM[@]}" "$tmp/cover.png" -fill 'rgba(255,248,230,0.85)' -draw "roundrectangle 120,180 807,196 8,8" \
  -draw "roundrectangle 220,230 707,240 5,5" -strip -colorspace sRGB -type TrueColor -interlace none -quality 86 \
  "$art/acim-veyrith-cover.jpg"
webp 1774 887 '#E1E9FA' '#6F86C9' '#FFE7B8' '#8F7BD0' 9 "$art/mindtraining-101.webp"
webp 1774 887 '#F7E6EE' '#B982A8' '#FFE9CF' '#6E8FD0' 10 "$art/sharing-safely.webp"
webp 1774 887 '#E4F4EF' '#6AAE9C' '#FFF2C8' '#7C76C4' 11 "$art/miracle-working-healer.webp"
webp 1400 700 '#E8E2F6' '#7D6DBE' '#FFDDB0' '#5E86C8' 12 "$art/mindtraining-wrong-direction.webp"
webp 1400 700 '#DDE6F6' '#5C78B8' '#FBE0B8' '#A07CC8' 13 "$art/mindtraining-fear-meaning.webp"
webp 1400 700 '#F1E8DA' '#A88C64' '#FFF0CF' '#6F7FC0' 14 "$art/mindtraining-practice-pressure.webp"
webp 1400 700 '#F6E2E2' '#B97A86' '#FFE7D0' '#7F72B8' 15 "$art/sharing-vulnerable.webp"
webp 1400 700 '#E6F1F8' '#6F9CC0' '#FFF3D2' '#9A86CE' 16 "$art/sharing-receiving.webp"
webp 1400 700 '#EDE4F4' '#9078B4' '#FFE5C0' '#5F9AB0' 17 "$art/sharing-tangled-connection.webp"
webp 1400 700 '#E2F2EA' '#5FA382' '#FFF1C8' '#6C7CC6' 18 "$art/healer-true-identity.webp"
webp 1400 700 '#E8ECF8' '#7084C4' '#FFEBC4' '#A58BD2' 19 "$art/healer-quiet-guidance.webp"
webp 1400 700 '#F4ECE0' '#B0906E' '#FFF4D8' '#7D8FCC' 20 "$art/healer-lived-shift.webp"

# Window and bundle icons from the same badge.
"${IM[@]}" "$tmp/SolvenarApp-1080.png" -resize 512x512 "${STRIP[@]}" PNG32:"$icons/SolvenarApp.png"
for size in 16 24 32 48 64 128 256; do
  "${IM[@]}" "$tmp/SolvenarApp-1080.png" -resize "${size}x${size}" "${STRIP[@]}" PNG32:"$tmp/icon-$size.png"
done
"${IM[@]}" "$tmp"/icon-{16,24,32,48,64,128,256}.png "$icons/SolvenarApp.ico"
# The installed icon, in the hicolor theme's sizes.
mkdir -p "$icons/hicolor"
for size in 16 24 32 48 64 128 256; do cp "$tmp/icon-$size.png" "$icons/hicolor/${size}x${size}.png"; done
cp "$icons/SolvenarApp.png" "$icons/hicolor/512x512.png"
for size in 128 256 512 1024; do
  "${IM[@]}" "$tmp/SolvenarApp-1080.png" -resize "${size}x${size}" "${STRIP[@]}" PNG32:"$tmp/icns-$size.png"
done
node "$here/write-icns.js" "$icons/SolvenarApp.icns" \
  ic07="$tmp/icns-128.png" ic08="$tmp/icns-256.png" ic09="$tmp/icns-512.png" ic10="$tmp/icns-1024.png"
# The default window icon: 32 x 32 pixels, 8-bit RGBA, rows from the top, no header (4,096 bytes).
"${IM[@]}" "$tmp/SolvenarApp-1080.png" -resize 32x32 -depth 8 RGBA:"$icons/window-icon-32x32.rgba"
echo "artwork written to $art and $icons"
