# Sums up the rounds of scripts/bench-program.sh per size: the median and the spread
# (min-max) of each figure, and in how many rounds each goal was over its line.
# Input, one line per size and round, as the script's table prints them:
#   size program-s/s peak-KiB final-KiB start-s motion-default-s/s motion-debian-s/s ffmpeg-s/s
# with "-" where a leg gave no figure. A ratio is judged as printed, to two decimals, so the
# counts agree with the per-round table.

function ratio(a, b) { return (a == "-" || b == "-" || b + 0 <= 0) ? "-" : sprintf("%.2f", a / b) }

function add(key, v) {
    if (v == "-") return
    count[key]++
    value[key, count[key]] = v + 0
}

function sorted(key,    i, j, t) {
    for (i = 2; i <= count[key]; i++) {
        t = value[key, i]
        for (j = i - 1; j >= 1 && value[key, j] > t; j--) value[key, j + 1] = value[key, j]
        value[key, j + 1] = t
    }
}

function median(key,    m) {
    m = count[key]
    return m % 2 ? value[key, (m + 1) / 2] : (value[key, m / 2] + value[key, m / 2 + 1]) / 2
}

function figure(key, format, unit) {
    if (!count[key]) return "-"
    sorted(key)
    return sprintf(format unit " (" format "-" format ")", median(key), value[key, 1], value[key, count[key]])
}

function over(key, line,    i, k) {
    if (!count[key]) return "no figure"
    k = 0
    for (i = 1; i <= count[key]; i++)
        if (value[key, i] > line) k++
    return "over in " k " of " count[key] " rounds"
}

{
    if (!($1 in seen)) {
        seen[$1] = 1
        order[++sizes] = $1
    }
    add($1 SUBSEP "program", $2)
    add($1 SUBSEP "start", $5)
    add($1 SUBSEP "default", ratio($2, $6))
    add($1 SUBSEP "debian", ratio($2, $7))
    add($1 SUBSEP "ffmpeg", ratio($2, $8))
    add($1 SUBSEP "peers", ratio($7, $6))
}

END {
    format = "%-15s %-21s %-18s %-19s %-19s %-19s %s\n"
    printf format, "size", "program s/s", "start s", "/ M-default", "/ M-Debian", "/ ffmpeg", "M-Debian / M-default"
    for (i = 1; i <= sizes; i++) {
        s = order[i]
        printf format, s, figure(s SUBSEP "program", "%.3f", ""), figure(s SUBSEP "start", "%.2f", ""),
            figure(s SUBSEP "default", "%.2f", "x"), figure(s SUBSEP "debian", "%.2f", "x"),
            figure(s SUBSEP "ffmpeg", "%.2f", "x"), figure(s SUBSEP "peers", "%.2f", "x")
    }
    print "goals, against Motion on its built-in defaults (M-default), the peer they were set against;"
    print "Motion with Debian's detection lines (M-Debian) beside them, not a goal:"
    for (i = 1; i <= sizes; i++) {
        s = order[i]
        if (s ~ /^rtsp:/) {
            printf "  %-15s at most 1.30x ffmpeg: %s; first picture within 1 s: %s\n", s,
                over(s SUBSEP "ffmpeg", 1.3), over(s SUBSEP "start", 1.0)
            continue
        }
        line = (s == "640x480" || s == "1280x720") ? 1.2 : (s == "1920x1080" || s == "3840x2160") ? 0.8 : 0
        if (!line) {
            printf "  %-15s no goal\n", s
            continue
        }
        printf "  %-15s at most %.2fx M-default: %s (M-Debian: %s)\n", s, line,
            over(s SUBSEP "default", line), over(s SUBSEP "debian", line)
    }
}
