#!/usr/bin/env bash
# The documented upload order, file by file, over nginx configured by deploy/: release 2 is copied
# into the tree that the three demo addresses serve while release 1 is live, everything but the
# documents first, then news.txt, then latest.txt, then the removal of what release 2 no longer
# serves. After every single file a fresh install and an update from release 1 both end with status
# 0 and hold one whole release: release 1 until latest.txt is replaced, release 2 from then on.
# Release 2 changes a file through a patch, renames one, removes one and adds one; the update keeps
# a file of the player's own.
#   upload-order-e2e.sh SOURCES LAUNCHER PUBLISH
# LAUNCHER is vexmor-launcher-testconfig (the demo addresses, keys and authority built in).
set -euo pipefail
sources=$1 launcher=$2 publish=$3

dir=$(mktemp -d "${TMPDIR:-/tmp}/vexmor-upload-order-XXXXXX")
chmod 755 "$dir"
# shellcheck source=tests/deploy/nginx-lib.sh
. "$(dirname "$0")/nginx-lib.sh"
trap 'nginx_finish "$dir"/*.log' EXIT

key=$sources/demo/keys/demo-signing-1.pem
published=$dir/publish/tree  # where the publisher builds
served=$dir/served           # what the three addresses serve: the upload's destination

unicode='Vexmor/data/Ünïcødé_名前.txt'
make_game() {  # version
  local game=$dir/game-$1
  mkdir -p "$game/Vexmor/data"
  printf '#!/bin/sh\n' >"$game/Vexmor/VexmorGame.exe"
  printf 'release %s\n' "$1" >"$game/Vexmor/release.txt"
  printf 'the same in both\n' >"$game/$unicode"
  # Does not compress: its patch is far smaller than its .gz.
  head -c 262144 /dev/zero | openssl enc -aes-128-ctr -nosalt -K 5665786d6f7244656d6f576f726c6421 -iv "$(printf '%032x' 1)" \
    >"$game/Vexmor/data/world.pak"
  if [ "$1" = 1 ]; then
    printf 'renamed in release 2\n' >"$game/Vexmor/data/old-name.txt"
    printf 'removed in release 2\n' >"$game/Vexmor/data/gone.txt"
  else
    printf 'changed in release 2' | dd of="$game/Vexmor/data/world.pak" bs=1 seek=100000 conv=notrunc status=none
    printf 'renamed in release 2\n' >"$game/Vexmor/data/new-name.txt"
    printf 'new in release 2\n' >"$game/Vexmor/data/added.txt"
  fi
  printf 'R%s\nRelease %s\nout now\nhttps://example.org/%s\n' "$1" "$1" "$1" >"$dir/news-$1.txt"
  "$publish" build --root "$game" --out "$published" --game-version "$1" --key "$key" \
    --news "$dir/news-$1.txt" >>"$dir/publish.log" 2>&1 || { fail "publishing release $1 failed"; exit 1; }
}

# Copies one file of the published tree to the served one as an upload does: written beside it
# under a hidden name, which nginx does not serve, then renamed into place.
upload() {  # path relative to the tree
  mkdir -p "$(dirname "$served/$1")"
  cp "$published/$1" "$(dirname "$served/$1")/.upload"
  mv "$(dirname "$served/$1")/.upload" "$served/$1"
}

run_launcher() {  # folder label: one headless run that must end with status 0
  local status=0
  timeout 60 "$1/vexmor-launcher" --headless --yes </dev/null >"$dir/$2.log" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "$2 ($file): the launcher ended with status $status"
}
# Which whole release the folder holds: 1, 2, or "mixed" (the differences from release 2 on stderr).
differences() {  # version folder
  diff -rq --exclude=vexmor-launcher --exclude=Launcher.ini --exclude='Launcher.log*' --exclude='Launcher*.lock' \
    --exclude=my-own.txt "$dir/game-$1" "$2"
}
release_in() {  # folder
  local version
  for version in 1 2; do
    if differences "$version" "$1" >/dev/null 2>&1; then
      echo "$version"
      return
    fi
  done
  differences 2 "$1" >&2 || true
  echo mixed
}

make_game 1
mkdir -p "$served"
cp -a "$published/." "$served/"
nginx_configure "$served"
checkpoint
nginx_start

# A player at release 1, with a file of their own beside the game's.
at1=$dir/at-1
mkdir -p "$at1"
cp "$launcher" "$at1/vexmor-launcher"
run_launcher "$at1" install-1
[ "$(release_in "$at1")" = 1 ] || fail "the install of release 1 holds $(release_in "$at1")"
printf 'mine\n' >"$at1/Vexmor/data/my-own.txt"
checkpoint

make_game 2
# The documented order: every file but the two documents, in any order; then news.txt; then
# latest.txt. Files both releases serve are not uploaded again (rsync skips them).
mapfile -t files < <(cd "$published" && find . -type f ! -path ./new_launcher/latest.txt ! -path ./new_launcher/news.txt |
  sed 's|^\./||' | sort -r)
files+=(new_launcher/news.txt new_launcher/latest.txt)
steps=0
expected=1
for file in "${files[@]}" "(removals)"; do
  if [ "$file" = "(removals)" ]; then
    # What release 2 no longer serves goes last (rsync --delete-after).
    (cd "$served" && find . -type f | sed 's|^\./||') | while read -r old; do
      [ -e "$published/$old" ] || rm "$served/$old"
    done
  else
    cmp -s "$published/$file" "$served/$file" 2>/dev/null && continue
    upload "$file"
  fi
  steps=$((steps + 1))
  [ "$file" = new_launcher/latest.txt ] && expected=2
  fresh=$dir/fresh-$steps
  mkdir -p "$fresh"
  cp "$launcher" "$fresh/vexmor-launcher"
  run_launcher "$fresh" "fresh-install-$steps"
  [ "$(release_in "$fresh")" = "$expected" ] ||
    fail "a fresh install after uploading $file holds release $(release_in "$fresh"), not $expected"
  update=$dir/update-$steps
  cp -a "$at1" "$update"
  run_launcher "$update" "update-$steps"
  [ "$(release_in "$update")" = "$expected" ] ||
    fail "an update from release 1 after uploading $file holds release $(release_in "$update"), not $expected"
  [ -f "$update/Vexmor/data/my-own.txt" ] || fail "the update after uploading $file removed the player's own file"
  rm -rf "$fresh" "$update"
  checkpoint
done
# Objects, signatures and the two documents at least: the test saw the upload one file at a time.
[ "$steps" -ge 6 ] || fail "only $steps uploads were checked"
exit "$failed"
