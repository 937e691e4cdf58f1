#!/usr/bin/env bash
# Makes the next version of a game archive for the delta benchmarks, in place: BLOCKS blocks of
# BLOCK-BYTES spread evenly over the bytes FROM to TO of FILE (the whole file by default) get bytes
# of NEW-BYTES, then the last INSERT-BYTES of NEW-BYTES are inserted a third of the way into that
# range. NEW-BYTES holds at least BLOCKS * BLOCK-BYTES + INSERT-BYTES bytes.
# usage: bench/change_archive.sh FILE NEW-BYTES BLOCKS BLOCK-BYTES INSERT-BYTES [FROM TO]
set -euo pipefail
file=$1 new=$2 blocks=$3 block_bytes=$4 insert_bytes=$5
size=$(stat -c %s "$file")
from=${6:-0} to=${7:-$size}
range=$((to - from))
for ((i = 0; i < blocks; i++)); do
  dd if="$new" of="$file" bs="$block_bytes" skip="$i" count=1 conv=notrunc status=none \
    seek=$(((from + i * range / blocks + range / blocks / 2) / block_bytes))
done
at=$((from + range / 3))
{
  head -c "$at" "$file"
  tail -c "$insert_bytes" "$new"
  tail -c +$((at + 1)) "$file"
} >"$file.next"
mv "$file.next" "$file"
