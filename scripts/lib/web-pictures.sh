#!/usr/bin/env bash
# Sourced by build-web.sh: the pictures that show the game outside it, made
# from the game's own sprites as the game draws them.
#   MakeWebPictures SITE ASSETS REPLAY FONT
#       SITE/og-card.png (1200 x 630, the card of a shared link: the game's
#       name beside a moment of an Extreme attempt), SITE/screenshot-wide.png
#       and SITE/screenshot-narrow.png (the manifest's, for an install
#       dialog). ASSETS is a folder of the default assets, REPLAY the replay
#       tool (mirukaro-replay.js, run by node), FONT the IPA Gothic the page's
#       font is cut from.
#   StampWebAddress SITE URL
#       SITE/index.html's card made absolute (og:image), with og:url and the
#       canonical link: the site's address, which the build cannot know.
# Needs ImageMagick's convert.

# The attempt the card shows: an Extreme one of seed 3, at this pass, with
# every sprite at the place and size the replay tool's draw trace gives.
web_card_seed=3
web_card_pass=330
web_card_keys='3 Down
8 Down
14 Return
20-32 Up
40-54 Left
56-70 Right
80-118 Down
127-159 Down
169-181 Up
186-210 Up
210-227 Down
241-278 Up
288-321 Up
323-346 Right'

# The game's picture (620 x 480) at web_card_pass into OUT.
DrawWebCardPass() {
    local assets="$1" replay="$2" font="$3" out="$4" work
    work="$(mktemp -d)"
    cp -r "$assets/." "$work/"
    printf '%s\n' "$web_card_keys" >"$work/card.keys"
    # The music is not needed (the tool says each track is missing).
    (cd "$work" && node "$replay" --seed "$web_card_seed" --frames "$((web_card_pass + 1))" --keys card.keys --draws) \
        >"$work/trace" 2>"$work/log" || { cat "$work/log" >&2; rm -rf "$work"; return 1; }
    local args=(-size 620x480 xc:black) name x y scale angle file size
    # "image PASS KIND X Y SCALE ANGLE": the sprite centred on X, Y, scaled,
    # turned clockwise by ANGLE radians; "text PASS X Y SIZE TEXT".
    while read -r _ _ name x y scale angle; do
        case "$name" in
        bullet*) file="$work/画像/弾00.png" ;;
        player) file="$work/画像/player.png" ;;
        trap) file="$work/画像/trap.png" ;;
        *) continue ;;
        esac
        size="$(identify -format '%w %h' "$file")"
        args+=(\( "$file" -background none -virtual-pixel transparent -set option:distort:viewport 620x480+0+0
               -distort SRT "$(awk -v s="$size" -v k="$scale" -v a="$angle" -v x="$x" -v y="$y" \
                   'BEGIN { split(s, wh, " "); printf "%g,%g %s %.4f %s,%s", wh[1] / 2, wh[2] / 2, k, a * 57.29577951308232, x, y }')"
               \) -composite)
    done < <(grep "^image $web_card_pass " "$work/trace")
    local count
    count="$(sed -n "s/^text $web_card_pass 0 0 [0-9]* \"\(count=[0-9]*\).*/\1/p" "$work/trace")"
    [ -n "$count" ] && args+=(-fill white -font "$font" -pointsize 40 -gravity NorthWest -annotate +0+0 "$count")
    convert "${args[@]}" -depth 8 "$out"
    rm -rf "$work"
}

MakeWebPictures() {
    local site="$1" assets="$2" replay="$3" font="$4" field
    field="$(mktemp --suffix=.png)"
    DrawWebCardPass "$assets" "$replay" "$font" "$field" || { rm -f "$field"; return 1; }
    # The card: the name at the left, the field at the right in a grey frame.
    convert -size 1200x630 xc:black \( "$field" -resize x590 -bordercolor '#555555' -border 2 \) \
        -gravity East -geometry +20+0 -composite -gravity NorthWest -font "$font" \
        -fill white -pointsize 80 -annotate +36+170 'ミルカロ' \
        -fill '#cccccc' -pointsize 44 -annotate +40+275 'Mirukaro' \
        -fill '#aaaaaa' -pointsize 24 -annotate +42+355 'Dodge the bouncing' -annotate +42+390 'bullets for as long' \
        -annotate +42+425 'as you can.' -depth 8 -strip "$site/og-card.png"
    # Wide: the field at twice its size; narrow: the name above it, as a phone shows the page upright.
    convert "$field" -filter point -resize 200% -depth 8 -strip "$site/screenshot-wide.png"
    convert -size 640x1136 xc:black \( "$field" -bordercolor '#555555' -border 2 \) -gravity North -geometry +0+280 \
        -composite -font "$font" -fill white -pointsize 72 -annotate +0+100 'ミルカロ' \
        -fill '#cccccc' -pointsize 36 -annotate +0+195 'Mirukaro' \
        -fill '#aaaaaa' -pointsize 26 -annotate +0+820 'Dodge the bouncing bullets' \
        -annotate +0+862 'for as long as you can.' -depth 8 -strip "$site/screenshot-narrow.png"
    rm -f "$field"
}

StampWebAddress() {
    local site="$1" url="$2"
    case "$url" in
    https://*/ | http://*/) ;;
    *) echo "the site's address must be http(s)://HOST/PATH/, ending in /: $url" >&2; return 1 ;;
    esac
    case "$url" in *[\"\<\>\&\'\ ]*) echo "the site's address has a character it may not: $url" >&2; return 1 ;; esac
    local escaped="${url//\\/\\\\}"
    escaped="${escaped//|/\\|}"
    sed -i -e "s|<meta property=\"og:image\" content=\"og-card.png\">|<meta property=\"og:image\" content=\"${escaped}og-card.png\">\\
<meta property=\"og:url\" content=\"${escaped}\">\\
<link rel=\"canonical\" href=\"${escaped}\">|" "$site/index.html"
    grep -q "<meta property=\"og:url\" content=\"" "$site/index.html" ||
        { echo "$site/index.html has no card to stamp" >&2; return 1; }
}
