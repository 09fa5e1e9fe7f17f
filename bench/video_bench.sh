#!/usr/bin/env bash
# prismend on clips against the ffmpeg tool, in one run: a 10 s 30 fps H.264 clip with
# AAC sound at 1920x1080 and at 3840x2160, each encoded by libx264 with its default
# preset and rate factor (medium, 23) on every side:
#   prismend apply PerspectiveDistortion       (decode, RGB frames through the filter, encode)
#   ffmpeg -vf lenscorrection (bilinear)       (the same work with FFmpeg's own filter)
#   ffmpeg with no filter                      (decode and encode alone)
#   ffmpeg -vf format=bgr24,format=yuv420p     (the RGB frames' conversions alone)
# The encoder's own work grows with what a correction makes of the picture (a correction
# that magnifies the centre gives x264 more to do per frame), so the encoder alone on the
# corrected frames (written raw, from a lossless run of prismend) is timed against the
# encoder alone on the input's frames (raw too): their ratio, the content factor, is the
# part of prismend / no filter that any filter making these frames would cost.
# Each runs REPEATS times (default 3), the variants taking turns, so that a shared machine's
# load falls on all of them; prints the median wall seconds, frames per second, median
# processor seconds (user and system, every thread) and the largest peak memory of each,
# and the ratios of the medians. On a machine that others load, the processor seconds
# show what each side costs when the wall seconds mostly show the others.
# Usage: bench/video_bench.sh BUILD_FOLDER [REPEATS]
set -euo pipefail
build=${1:?the native build folder}
repeats=${2:-3}
prismend=$build/bin/prismend
work=$build/video_bench
mkdir -p "$work"

seconds=10
rate=30
frames=$((seconds * rate))

# "wall-seconds processor-seconds peak-kilobytes" of a command, its output thrown away.
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" ||
    { cat "$work/stderr.txt" >&2; exit 1; }
  awk '{ print $1, $2 + $3, $4 }' "$work/time.txt"
}

row() { # name seconds processor-seconds kilobytes
  awk -v n="$1" -v s="$2" -v c="$3" -v k="$4" -v f="$frames" \
    'BEGIN { printf "  %-34s %7.2f s %7.1f fps %7.1f s cpu %7.0f MiB\n", n, s, f / s, c, k / 1024 }'
}

for size in 1920x1080 3840x2160; do
  clip=$work/clip_$size.mp4
  if [ ! -s "$clip" ]; then
    ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=$size:rate=$rate" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$seconds" \
      -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$clip"
  fi
  # The frames x264 gets on each side, raw: the input's, and prismend's of the same frames.
  ffmpeg -v error -nostdin -y -i "$clip" -an -c:v ffv1 "$work/lossless_in.mkv"
  "$prismend" apply PerspectiveDistortion -s Strength=-40 -q "$work/lossless_in.mkv" -o "$work/lossless_out.mkv"
  ffmpeg -v error -nostdin -y -i "$work/lossless_in.mkv" -f rawvideo -pix_fmt yuv420p "$work/input.yuv"
  ffmpeg -v error -nostdin -y -i "$work/lossless_out.mkv" -f rawvideo -pix_fmt yuv420p "$work/corrected.yuv"
  rm -f "$work/lossless_in.mkv" "$work/lossless_out.mkv"
  raw=(-f rawvideo -pix_fmt yuv420p -s "$size" -r "$rate")
  echo "== $size, $frames frames, H.264 + AAC, median of $repeats runs"
  declare -A times=() cpus=() peaks=()
  for ((run = 0; run < repeats; ++run)); do
    for variant in ours lens plain rgb rawin rawout; do
      case $variant in
        ours) command=("$prismend" apply PerspectiveDistortion -s Strength=-40 -q "$clip" -o "$work/ours.mp4") ;;
        lens) command=(ffmpeg -nostdin -y -i "$clip" -vf "lenscorrection=k1=-0.2:k2=-0.02:i=bilinear"
                       -c:v libx264 -preset medium -crf 23 -c:a copy "$work/lens.mp4") ;;
        plain) command=(ffmpeg -nostdin -y -i "$clip" -c:v libx264 -preset medium -crf 23 -c:a copy "$work/plain.mp4") ;;
        rgb) command=(ffmpeg -nostdin -y -i "$clip" -vf "format=bgr24,format=yuv420p"
                      -c:v libx264 -preset medium -crf 23 -c:a copy "$work/rgb.mp4") ;;
        rawin) command=(ffmpeg -nostdin -y "${raw[@]}" -i "$work/input.yuv" -c:v libx264 -preset medium -crf 23 "$work/rawin.mp4") ;;
        rawout) command=(ffmpeg -nostdin -y "${raw[@]}" -i "$work/corrected.yuv" -c:v libx264 -preset medium -crf 23 "$work/rawout.mp4") ;;
      esac
      read -r wall cpu kilobytes < <(measure "${command[@]}")
      times[$variant]+="$wall "
      cpus[$variant]+="$cpu "
      peaks[$variant]=$(( ${peaks[$variant]:-0} > kilobytes ? ${peaks[$variant]:-0} : kilobytes ))
    done
  done
  median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  ours=$(median "${times[ours]}") lens=$(median "${times[lens]}") plain=$(median "${times[plain]}") rgb=$(median "${times[rgb]}")
  ours_cpu=$(median "${cpus[ours]}") lens_cpu=$(median "${cpus[lens]}") plain_cpu=$(median "${cpus[plain]}")
  rgb_cpu=$(median "${cpus[rgb]}")
  rawin=$(median "${times[rawin]}") rawout=$(median "${times[rawout]}")
  ours_kb=${peaks[ours]} lens_kb=${peaks[lens]} plain_kb=${peaks[plain]} rgb_kb=${peaks[rgb]}
  row "prismend apply PerspectiveDistortion" "$ours" "$ours_cpu" "$ours_kb"
  row "ffmpeg -vf lenscorrection" "$lens" "$lens_cpu" "$lens_kb"
  row "ffmpeg, no filter" "$plain" "$plain_cpu" "$plain_kb"
  row "ffmpeg, to RGB24 and back" "$rgb" "$rgb_cpu" "$rgb_kb"
  row "x264 alone, input's frames (raw)" "$rawin" "$(median "${cpus[rawin]}")" "${peaks[rawin]}"
  row "x264 alone, corrected frames (raw)" "$rawout" "$(median "${cpus[rawout]}")" "${peaks[rawout]}"
  rm -f "$work/input.yuv" "$work/corrected.yuv"
  awk -v o="$ours" -v l="$lens" -v p="$plain" -v r="$rgb" -v ri="$rawin" -v ro="$rawout" 'BEGIN {
    printf "  ffmpeg lenscorrection / prismend: %.2fx (goal >= 1.0x)\n", l / o
    printf "  prismend / ffmpeg without filter: %.2fx (goal <= 1.10x)\n", o / p
    printf "  content factor, x264 on corrected / on input frames: %.2fx\n", ro / ri
    printf "  prismend / (without filter x content factor): %.2fx\n", o / (p * ro / ri)
    printf "  ffmpeg RGB round trip / without filter: %.2fx\n", r / p }'
  awk -v o="$ours_cpu" -v l="$lens_cpu" -v p="$plain_cpu" -v r="$rgb_cpu" 'BEGIN {
    printf "  processor seconds: lenscorrection / prismend %.2fx, prismend / without filter %.2fx, RGB round trip / without filter %.2fx\n", l / o, o / p, r / p }'
done
