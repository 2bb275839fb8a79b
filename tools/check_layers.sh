#!/bin/sh
# The folders of src/ include one another only downward. Each folder is given
# with the folders it may include, lowest first; a folder that is not listed,
# an include of a folder not below it, or a bare include of a header that is
# not in the folder itself fails the check, naming the file and the line.
#
#   sh tools/check_layers.sh [SRC_DIR]
set -eu
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}

layers='
gb:
outline:
fontdrv:
base: gb
pics: base
dvi: base pics
pk: base dvi fontdrv gb
tfm: base dvi pk
type1: base dvi pk tfm fontdrv gb outline
app: base pics dvi pk tfm type1 fontdrv gb outline
'

status=0
for dir in "$src"/*/; do
    folder=$(basename "$dir")
    allowed=$(printf '%s\n' "$layers" | sed -n "s/^$folder://p")
    if ! printf '%s\n' "$layers" | grep -q "^$folder:"; then
        echo "src/$folder: a folder without a place in the layers (tools/check_layers.sh)"
        status=1
        continue
    fi
    for file in "$dir"*.cpp "$dir"*.h; do
        [ -e "$file" ] || continue
        grep -n '^#include "' "$file" | while IFS= read -r line; do
            name=$(printf '%s\n' "$line" | sed 's/^[0-9]*:#include "\([^"]*\)".*/\1/')
            number=${line%%:*}
            case $name in
                */*)
                    target=${name%%/*}
                    [ "$target" = "$folder" ] && continue
                    case " $allowed " in
                        *" $target "*) ;;
                        *) echo "src/$folder/$(basename "$file"):$number: includes $name, which is not below $folder" ;;
                    esac ;;
                *)
                    [ -e "$dir$name" ] || [ "$name" = gb2312_table.inc ] ||
                        echo "src/$folder/$(basename "$file"):$number: includes $name, which is not in $folder" ;;
            esac
        done
    done
done > "${TMPDIR:-/tmp}/check_layers.$$"
if [ -s "${TMPDIR:-/tmp}/check_layers.$$" ]; then
    cat "${TMPDIR:-/tmp}/check_layers.$$"
    status=1
fi
rm -f "${TMPDIR:-/tmp}/check_layers.$$"
exit $status
