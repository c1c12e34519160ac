#!/bin/sh
# Prints "SYLLABLES LINES" for the lyrics of a MIDI or karaoke file, counted
# from midicsv's dump with the karaoke conventions: lyric meta events when the
# file has any, else text meta events; header tags (@K @L @T @V), copyright
# lines and web addresses are skipped; a leading "/" or "\" or a line break,
# or a line break (or its "\n" / "\r" escape) at the end of the syllable
# before, opens a new line; events that are only a break add no syllable.
# An independent count for checking the song reader against real files.
# Lyrics inside System Exclusive events are not counted.
set -eu
[ $# -eq 1 ] || { echo "usage: $0 FILE.mid" >&2; exit 2; }

midicsv "$1" | sort -s -t, -k2,2n -k1,1n | awk -F', ' '
function unescape(s,    out, i, c, n) {
    out = ""
    for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "\\" && substr(s, i + 1, 1) == "\\") { out = out "\\"; i++ }
        else if (c == "\\" && substr(s, i + 1, 3) ~ /^[0-7][0-7][0-7]$/) {
            n = substr(s, i + 1, 3)
            n = (substr(n, 1, 1) * 64) + (substr(n, 2, 1) * 8) + substr(n, 3, 1)
            # NUL is dropped; other control bytes except tab, LF and CR become blanks.
            if (n == 0) out = out
            else if (n == 9) out = out "\t"
            else if (n == 10) out = out "\n"
            else if (n == 13) out = out "\r"
            else if (n < 32) out = out " "
            else out = out sprintf("%c", n)
            i += 3
        }
        else out = out c
    }
    return out
}
function isMetadata(s,    t) {
    t = s
    sub(/^[ \t\/\\\r\n]+/, "", t)
    if (t == "") return 0       # only marks: a line break, not metadata
    if (t ~ /^(@K|@L|@T|@V|\(C\)|\(c\))/) return 1
    if (index(t, "http://") || index(t, "https://") || index(t, "www.")) return 1
    return 0
}
{
    kind = $3; sub(/^ +/, "", kind)
    if (kind != "Lyric_t" && kind != "Text_t") next
    text = $0
    sub(/^[^,]*,[^,]*,[^,]*, "/, "", text)
    sub(/"$/, "", text)
    gsub(/""/, "\"", text)
    text = unescape(text)
    if (text == "" || isMetadata(text)) next
    if (kind == "Lyric_t") lyrics[++nl] = text; else texts[++nt] = text
}
END {
    if (nl > 0) { for (i = 1; i <= nl; i++) chosen[i] = lyrics[i]; n = nl }
    else        { for (i = 1; i <= nt; i++) chosen[i] = texts[i];  n = nt }
    syllables = 0; line = -1; pending = 0
    for (i = 1; i <= n; i++) {
        s = chosen[i]
        if (s ~ /^(\r|\n|\r\n|\\r|\\n|\\r\\n)$/) { pending = 1; continue }
        newLine = (s ~ /^[\/\\\r\n]/)
        sub(/^[\/\\\r\n]+/, "", s); sub(/^[ \t]+/, "", s)
        endsLine = 0
        while (s ~ /[\r\n]$/) { s = substr(s, 1, length(s) - 1); endsLine = 1 }
        while (s ~ /\\[rn]$/) { s = substr(s, 1, length(s) - 2); endsLine = 1 }
        sub(/[ \t]+$/, "", s)
        if (s == "") { if (endsLine) pending = 1; continue }
        if (line < 0) line = 0; else if (pending || newLine) line++
        syllables++
        pending = endsLine
    }
    print syllables, line + 1
}'
