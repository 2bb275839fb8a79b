# Reduce dvitype output to one line per page: "page N: TOKEN TOKEN ...".
# Tokens: FONT:CODE for a character (set or put; FONT is #N for a font
# without a TFM file), xxx:TEXT for a special,
# mv:AMOUNT for a horizontal move (right, w, x), "[" and "]" for push and pop.
function flush() { if (page != "") print "page " page ":" toks; toks = "" }
/: beginning of page / { flush(); page = $5; next }
/: fntnum[0-9]+ |: fnt[1-4] / {
    # A font without a TFM file (the generated ones) is named by its number.
    n = $2; sub(/fntnum/, "", n); if ($2 ~ /^fnt[1-4]$/) n = $3
    font = "#" n
    if ($0 !~ /invalid font selection/ && match($0, /current font is [^ ]+/))
        font = substr($0, RSTART + 16, RLENGTH - 16)
    next
}
/: setchar[0-9]+ / { code = $2; sub(/setchar/, "", code); toks = toks " " font ":" code; next }
/: (set|put)[1-4] / { toks = toks " " font ":" $3; next }
/: xxx '/ {
    t = $0; sub(/^[^']*'/, "", t); sub(/' *$/, "", t)
    toks = toks " xxx:" t; next
}
/: (right|w|x)[0-4] / { toks = toks " mv:" $3; next }
/: push/ { toks = toks " ["; next }
/: pop/ { toks = toks " ]"; next }
END { flush() }
