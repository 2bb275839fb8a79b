# Reduce dvitype output to one line per page: "page N: TOKEN TOKEN ...".
# Tokens: FONT:CODE for a character (set or put), xxx:TEXT for a special,
# mv:AMOUNT for a horizontal move (right, w, x), "[" and "]" for push and pop.
function flush() { if (page != "") print "page " page ":" toks; toks = "" }
/: beginning of page / { flush(); page = $5; next }
/: fntnum[0-9]+ |: fnt[1-4] / {
    if (match($0, /current font is [^ ]+/)) font = substr($0, RSTART + 16, RLENGTH - 16)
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
