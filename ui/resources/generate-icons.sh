#!/bin/sh
# Rebuilds the PNG pictures of the user-interface component from generate_icons.cpp.
set -e
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -fPIC "$here/generate_icons.cpp" -o "$tmp/generate_icons" \
    $(pkg-config --cflags --libs Qt6Gui)
"$tmp/generate_icons" "$here"
