#!/usr/bin/env bash
# Gives the wine prefix in WINEPREFIX wine's own fonts. wine looks for them in the prefix's
# Fonts folder, and a prefix made by wineboot here leaves that empty, so the dialogs' template
# font "MS Sans Serif" (and the caption buttons' Marlett) would be drawn with a stand-in.
# Run it before wineboot makes the prefix.
set -euo pipefail
: "${WINEPREFIX:?wine-fonts: WINEPREFIX must name the prefix}"
fonts_dir=/usr/share/wine/fonts
target="$WINEPREFIX/drive_c/windows/Fonts"
[ -d "$fonts_dir" ] || { echo "wine-fonts: $fonts_dir is missing (package fonts-wine)" >&2; exit 1; }
mkdir -p "$target"
for font in "$fonts_dir"/*; do
    [ -e "$target/$(basename "$font")" ] || ln -s "$font" "$target/"
done
