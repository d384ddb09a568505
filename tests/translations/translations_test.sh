#!/bin/sh
# Every caption of the window's sources has its Japanese: lupdate over the sources, into a copy
# of the catalogue, leaves no entry unfinished (a caption new in the sources comes in unfinished).
set -eu
lupdate=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source/src/app/qt/translations/pexom_ja.ts" "$work/pexom_ja.ts"
"$lupdate" -silent -no-obsolete -locations none -I "$source/src" "$source"/src/app/qt/*.h \
    "$source"/src/app/qt/*.cpp -ts "$work/pexom_ja.ts"
if grep -B2 'type="unfinished"' "$work/pexom_ja.ts" | grep '<source>'; then
    echo "translations_test: the captions above have no Japanese" >&2
    exit 1
fi
