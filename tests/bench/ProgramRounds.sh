#!/bin/sh
# The whole-program benchmark's summary over rounds, on rounds given out of order: medians of
# even and odd counts, a ratio exactly on its line not counted as over, rounds without a
# figure left out of their count, and the goal each kind of size is judged by.
#   ProgramRounds.sh SOURCE-DIR
set -u
out=$(mktemp "${TMPDIR:-/tmp}/skerrow-rounds.XXXXXX") || exit 1
trap 'rm -f "$out"' EXIT INT TERM
awk -f "$1/bench/program_rounds.awk" >"$out" <<'END'
1920x1080 0.900 1 1 0.30 1.000 1.500 0.600
640x480 0.050 1 1 0.28 0.050 - 0.040
rtsp:1280x720 0.130 1 1 1.00 - - 0.100
800x600 0.070 1 1 0.29 0.070 0.100 0.050
1920x1080 0.780 1 1 0.31 1.000 1.500 0.600
640x480 0.060 1 1 0.27 0.050 - 0.040
rtsp:1280x720 0.131 1 1 1.01 - - 0.100
1920x1080 0.820 1 1 0.29 1.000 1.500 0.600
640x480 0.040 1 1 0.29 - - 0.040
1920x1080 0.800 1 1 0.30 1.000 1.500 0.600
640x480 0.045 1 1 0.26 0.050 - 0.040
END
diff -u - "$out" <<'END'
size            program s/s           start s            / M-default         / M-Debian          / ffmpeg            M-Debian / M-default
1920x1080       0.810 (0.780-0.900)   0.30 (0.29-0.31)   0.81x (0.78-0.90)   0.54x (0.52-0.60)   1.35x (1.30-1.50)   1.50x (1.50-1.50)
640x480         0.048 (0.040-0.060)   0.28 (0.26-0.29)   1.00x (0.90-1.20)   -                   1.19x (1.00-1.50)   -
rtsp:1280x720   0.131 (0.130-0.131)   1.00 (1.00-1.01)   -                   -                   1.31x (1.30-1.31)   -
800x600         0.070 (0.070-0.070)   0.29 (0.29-0.29)   1.00x (1.00-1.00)   0.70x (0.70-0.70)   1.40x (1.40-1.40)   1.43x (1.43-1.43)
goals, against Motion on its built-in defaults (M-default), the peer they were set against;
Motion with Debian's detection lines (M-Debian) beside them, not a goal:
  1920x1080       at most 0.80x M-default: over in 2 of 4 rounds (M-Debian: over in 0 of 4 rounds)
  640x480         at most 1.20x M-default: over in 0 of 3 rounds (M-Debian: no figure)
  rtsp:1280x720   at most 1.30x ffmpeg: over in 1 of 2 rounds; first picture within 1 s: over in 1 of 2 rounds
  800x600         no goal
END
