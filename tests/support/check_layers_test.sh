#!/bin/sh
# tools/check_layers.sh on small trees: a downward include passes; an upward
# include, a bare include of another folder's header and an unknown folder
# fail with the file and line named.
set -u
check=$1/tools/check_layers.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

tree() {  # tree NAME FOLDER FILE LINE: a tree whose only file holds LINE
    mkdir -p "$tmp/$1/$2" "$tmp/$1/base" "$tmp/$1/dvi"
    : > "$tmp/$1/base/x.h"
    : > "$tmp/$1/dvi/y.h"
    printf '%s\n' "$4" > "$tmp/$1/$2/$3"
}
expect() {  # expect NAME STATUS TEXT
    out=$(sh "$check" "$tmp/$1" 2>&1)
    st=$?
    if [ "$st" != "$2" ]; then echo "FAIL $1: status $st, expected $2: $out"; fail=1; fi
    case $out in
        *"$3"*) ;;
        *) echo "FAIL $1: output lacks '$3': $out"; fail=1 ;;
    esac
}

tree down dvi a.cpp '#include "base/x.h"'
expect down 0 ''
tree up base b.cpp '#include "dvi/y.h"'
expect up 1 'src/base/b.cpp:1: includes dvi/y.h, which is not below base'
tree bare pics c.cpp '#include "y.h"'
expect bare 1 'src/pics/c.cpp:1: includes y.h, which is not in pics'
tree unknown extra d.cpp '#include "base/x.h"'
expect unknown 1 'src/extra: a folder without a place in the layers'
exit $fail
