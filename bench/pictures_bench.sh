#!/usr/bin/env bash
# A folder of camera pictures corrected three ways, each at its default threads, side by side
# in one run: prismend, FFmpeg's lenscorrection filter, and a python3-opencv loop of imread,
# remap and imwrite. Prints wall time, CPU share, peak memory and output size of each, and
# the ratios peer time / prismend time (above 1: prismend faster).
# Strength=0 is timed beside the floor: the same readers and writers decoding and encoding
# the same files on every core (picture_io_floor, beside PRISMEND), ratio at most 1.1.
#   bench/pictures_bench.sh PRISMEND [COUNT] [WIDTHxHEIGHT]
set -euo pipefail

prismend=$(realpath "$1")
floor=$(dirname "$prismend")/picture_io_floor
count=${2:-200}
size=${3:-1920x1080}
quality=${PRISMEND_BENCH_JPEG_QUALITY:-90}
python=/usr/bin/python3 # Debian's, which has python3-opencv

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Pictures with sensor-like noise, so that they compress as camera pictures do.
mkdir -p "$work/png" "$work/jpg"
ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=25" -vf "noise=alls=12:allf=t" \
  -frames:v "$count" "$work/png/%04d.png"
ffmpeg -v error -f lavfi -i "testsrc2=size=$size:rate=25" -vf "noise=alls=12:allf=t" \
  -frames:v "$count" -q:v 2 "$work/jpg/%04d.jpg"

cat >"$work/opencv_loop.py" <<'EOF'
import sys, glob, os
import cv2, numpy as np
src, dst, quality = sys.argv[1], sys.argv[2], int(sys.argv[3])
maps = None
for name in sorted(glob.glob(os.path.join(src, "*"))):
    picture = cv2.imread(name, cv2.IMREAD_UNCHANGED)
    if maps is None:
        h, w = picture.shape[:2]
        camera = np.array([[w, 0, w / 2], [0, w, h / 2], [0, 0, 1]], np.float64)
        maps = cv2.initUndistortRectifyMap(camera, np.array([-0.2, 0.02, 0, 0]), None, camera,
                                           (w, h), cv2.CV_16SC2)
    out = cv2.remap(picture, maps[0], maps[1], cv2.INTER_LINEAR)
    cv2.imwrite(os.path.join(dst, os.path.basename(name)), out, [cv2.IMWRITE_JPEG_QUALITY, quality])
EOF

# run NAME COMMAND...: one timed run into a fresh $work/out; prints one row, keeps the seconds.
declare -A seconds bytes
run() {
  local name=$1
  shift
  rm -rf "$work/out" && mkdir -p "$work/out"
  /usr/bin/time -f "%e %P %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    echo "$name failed:" >&2
    cat "$work/stderr" >&2
    return 1
  }
  read -r wall cpu peak <"$work/time"
  seconds[$name]=$wall
  bytes[$name]=$(du -sb "$work/out" | cut -f1)
  printf '%-34s %8.2f s %7s CPU %8.1f MB peak %9.1f MB out\n' "$name" "$wall" "$cpu" \
    "$(div "$peak" 1024)" "$(div "${bytes[$name]}" 1048576)"
}

div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
ratio() { printf '  %-44s %6.2f\n' "$1 / $2" "$(div "${seconds[$1]}" "${seconds[$2]}")"; }

prismend_quality=()
"$prismend" apply --help 2>&1 | grep -q -- --quality && prismend_quality=(--quality "$quality")

echo "$count pictures of $size, JPEG quality $quality, $(nproc) hardware threads"
for kind in png jpg; do
  in=$work/$kind
  echo "-- $kind in, $kind out"
  run "prismend Strength=40 ($kind)" "$prismend" apply PerspectiveDistortion -s Strength=40 "${prismend_quality[@]}" \
    "$in"/*."$kind" -o "$work/out/"
  run "prismend Strength=0 ($kind)" "$prismend" apply PerspectiveDistortion -s Strength=0 "${prismend_quality[@]}" \
    "$in"/*."$kind" -o "$work/out/"
  jpeg_quality=()
  [ "$kind" = jpg ] && jpeg_quality=(-qmin 1 -q:v 3)
  run "ffmpeg lenscorrection ($kind)" ffmpeg -v error -i "$in/%04d.$kind" \
    -vf "lenscorrection=k1=-0.2:k2=0.02:i=bilinear" "${jpeg_quality[@]}" "$work/out/%04d.$kind"
  run "python3-opencv loop ($kind)" "$python" "$work/opencv_loop.py" "$in" "$work/out" "$quality"
  run "floor: decode and encode ($kind)" "$floor" "$quality" "$work/out" "$in"/*."$kind"
  ratio "ffmpeg lenscorrection ($kind)" "prismend Strength=40 ($kind)"
  ratio "python3-opencv loop ($kind)" "prismend Strength=40 ($kind)"
  ratio "prismend Strength=0 ($kind)" "floor: decode and encode ($kind)"
  printf '  %-44s %6.2f\n' "output size prismend / ffmpeg" \
    "$(div "${bytes[prismend Strength=40 ($kind)]}" "${bytes[ffmpeg lenscorrection ($kind)]}")"
done
