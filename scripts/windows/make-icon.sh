#!/usr/bin/env bash
# Writes an icon file from PNG images, largest first: make-icon.sh OUT.ico SIDE:IMAGE.png...
# (the installer shows it in "Apps & features"; the programs carry the same images as resources).
# Each image is stored as PNG, which icon files allow from Windows Vista on.
set -euo pipefail
out=$1
shift
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
{
  le16 0; le16 1; le16 $#  # reserved, type 1 (icon), image count
  offset=$((6 + 16 * $#))
  for item in "$@"; do
    side=${item%%:*} image=${item#*:}
    size=$(stat -c %s "$image")
    # width, height (0 means 256), colours, reserved | planes | bits per pixel | size | offset
    printf "\\x$(printf %02x $((side % 256)))\\x$(printf %02x $((side % 256)))\\x00\\x00"
    le16 1; le16 32; le32 "$size"; le32 "$offset"
    offset=$((offset + size))
  done
  for item in "$@"; do cat "${item#*:}"; done
} >"$out.new"
mv "$out.new" "$out"
