#!/bin/sh
# prismend.exe end to end under Wine: the main commands, their files and exit codes.
# Usage: windows_tool.sh WINE PRISMEND_EXE WORK_FOLDER CALIBRATION
# CALIBRATION is ON when prismend.exe is built with OpenCV.
wine=$1 tool=$2 work=$3 calibration=${4:-OFF} data=$(dirname "$0")/data
rm -rf "$work" && mkdir -p "$work/out" || exit 1
failures=0

# expect CASE STATUS PATTERN COMMAND...: the exit status, and PATTERN in what it printed.
expect() {
    case_name=$1 status=$2 pattern=$3
    shift 3
    "$wine" "$tool" "$@" >"$work/printed" 2>"$work/errors"
    got=$?
    if [ "$got" -ne "$status" ] || { [ -n "$pattern" ] && ! cat "$work/printed" "$work/errors" | grep -q -- "$pattern"; }; then
        echo "FAILED $case_name: exit $got (expected $status), printed:"
        cat "$work/errors"
        failures=$((failures + 1))
    fi
}

# png_kind FILE: bit depth and colour type of a PNG, from its header.
png_kind() { od -An -tu1 -j24 -N2 "$1" | tr -s ' ' | sed 's/^ //'; }

check_png() {
    png_case=$1 file=$2 kind=$3
    if [ "$(head -c 4 "$file" 2>/dev/null | od -An -tx1 | tr -d ' ')" != 89504e47 ] ||
        [ "$(png_kind "$file")" != "$kind" ]; then
        echo "FAILED $png_case: $file is not a PNG of depth and colour type $kind"
        failures=$((failures + 1))
    fi
}

# check_png_size CASE FILE "WIDTH HEIGHT DEPTH TYPE": a PNG of that size and kind.
check_png_size() {
    size_case=$1 file=$2 shape=$3
    got=$(od -An -tu1 -j16 -N10 "$file" 2>/dev/null | tr -s ' ' | sed 's/^ //')
    set -- $shape
    if [ "$got" != "$(printf '0 0 %s %s 0 0 %s %s %s %s' $(($1 / 256)) $(($1 % 256)) $(($2 / 256)) $(($2 % 256)) $3 $4)" ]; then
        echo "FAILED $size_case: $file is not a $shape PNG (header bytes: $got)"
        failures=$((failures + 1))
    fi
}

# check_tiff CASE FILE: a TIFF, by its first bytes.
check_tiff() {
    case "$(head -c 4 "$2" 2>/dev/null | od -An -tx1 | tr -d ' ')" in
    49492a00 | 4d4d002a) ;;
    *)
        echo "FAILED $1: $2 is not a TIFF"
        failures=$((failures + 1))
        ;;
    esac
}

# same_file CASE A B: two results with the same bytes.
same_file() {
    if ! cmp -s "$2" "$3"; then
        echo "FAILED $1: $2 and $3 differ"
        failures=$((failures + 1))
    fi
}

expect list 0 "Vignetting" list
expect "list --params" 0 "Inner Offset" list --params
expect "settings" 0 "Amount" settings Vignetting -s Amount=0.7
"$wine" "$tool" settings Vignetting -s Amount=0.7 >"$work/vignetting.txt" 2>/dev/null
if grep -q "$(printf '\r')" "$work/vignetting.txt"; then
    echo "FAILED settings: lines end in CR LF"
    failures=$((failures + 1))
fi

for format in y800:"8 0" y16:"16 0" rgb24:"8 2" rgb32:"8 6"; do
    name=${format%%:*} kind=${format#*:}
    expect "chart $name" 0 "" chart "$work/$name.png" --size 64x48 --format "$name"
    check_png "chart $name" "$work/$name.png" "$kind"
    expect "apply $name" 0 "" apply Vignetting --settings "$work/vignetting.txt" "$work/$name.png" -o "$work/out/$name.png"
    check_png "apply $name" "$work/out/$name.png" "$kind"
    if cmp -s "$work/$name.png" "$work/out/$name.png"; then
        echo "FAILED apply $name: the picture came out unchanged"
        failures=$((failures + 1))
    fi
done
# 16-bit grey in the file's byte order: the same chart as the Linux tool writes.
expect "chart y16 bytes" 0 "" chart "$work/chart_y16.png" --size 32x16 --format y16
if ! cmp -s "$work/chart_y16.png" "$data/chart_y16.png"; then
    echo "FAILED chart y16 bytes: not the Linux tool's chart (16-bit byte order?)"
    failures=$((failures + 1))
fi
expect "apply several into a folder" 0 "" apply Vignetting "$work/y16.png" "$work/rgb24.png" -o "$work/out"
check_png "apply into a folder" "$work/out/rgb24.png" "8 2"
expect "apply to standard output" 0 "" apply Vignetting "$work/y16.png" -o -
check_png "apply to standard output" "$work/printed" "16 0"

expect "missing input" 2 "cannot read .*missing.png" apply Vignetting "$work/missing.png" -o "$work/out/x.png"
printf 'not a picture' >"$work/text.png"
expect "not a picture" 2 "not a PNG, JPEG or TIFF file" apply Vignetting "$work/text.png" -o "$work/out/x.png"
expect "no such output folder" 2 "there is no folder" apply Vignetting "$work/y16.png" -o "$work/none/x.png"
expect "unknown filter" 2 "" apply NoSuchFilter "$work/y16.png" -o "$work/out/x.png"
if [ "$calibration" = ON ]; then
    # The chessboard as the Linux tool draws it, and calibrate's refusal of pictures
    # without it (the host tests run the calibration itself).
    expect "board chart" 0 "" chart "$work/board.png" --board 5x4 --size 100x80
    same_file "board chart" "$work/board.png" "$data/board_5x4.png"
    expect "calibrate" 2 "no picture shows a chessboard of 10x7 squares" calibrate lens "$work/y16.png"
else
    expect "calibrate" 2 "lacks" calibrate lens "$work/y16.png"
    expect "board chart" 2 "lacks" chart "$work/board.png" --board 10x7
fi

# File names in any script, as folders, inputs, outputs and settings files; messages
# print them in UTF-8, as everything else.
mkdir -p "$work/Bühne"
expect "chart into a folder of any name" 0 "" chart "$work/Bühne/Straße.png" --size 64x48 --format rgb24
check_png "chart into a folder of any name" "$work/Bühne/Straße.png" "8 2"
cp "$work/y16.png" "$work/レンズ.png"
cp "$work/vignetting.txt" "$work/Bühne/Einstellungen-ä.txt"
expect "apply to names of any script" 0 "" apply Vignetting --settings "$work/Bühne/Einstellungen-ä.txt" \
    "$work/Bühne/Straße.png" "$work/レンズ.png" -o "$work/Ausgabe-ü/"
check_png "apply to names of any script" "$work/Ausgabe-ü/Straße.png" "8 2"
check_png "apply to names of any script" "$work/Ausgabe-ü/レンズ.png" "16 0"
expect "apply to a file of any name" 0 "" apply Vignetting --settings "$work/Bühne/Einstellungen-ä.txt" \
    "$work/y16.png" -o "$work/Bühne/Ergebnis-βγ.png"
expect "apply to a file of any name, reference" 0 "" apply Vignetting --settings "$work/vignetting.txt" "$work/y16.png" \
    -o "$work/out/y16-reference.png"
same_file "apply to a file of any name" "$work/Bühne/Ergebnis-βγ.png" "$work/out/y16-reference.png"
expect "sheet of names of any script" 0 "" sheet "$work/Bühne/シート.png" "$work/レンズ.png" "$work/Bühne/Straße.png"
check_png "sheet of names of any script" "$work/Bühne/シート.png" "8 2"
expect "sheet captioned by hand" 0 "" sheet "$work/Bühne/captions.png" "$work/レンズ.png" "$work/Bühne/Straße.png" \
    --caption "レンズ.png" --caption "Straße.png"
same_file "sheet captioned by the file names" "$work/Bühne/シート.png" "$work/Bühne/captions.png"
mkdir -p "$work/Modul-ü"
cp "$(dirname "$tool")/Prismend.efx" "$work/Modul-ü/"
expect "module in a folder of any name" 0 "Vignetting" list --module "$work/Modul-ü/Prismend.efx"
mkdir -p "$work/Werkzeug-ツール"
cp "$tool" "$(dirname "$tool")/Prismend.efx" "$(dirname "$tool")/Ombrel12_x64.dll" "$work/Werkzeug-ツール/"
if ! "$wine" "$work/Werkzeug-ツール/$(basename "$tool")" list 2>"$work/errors" | grep -q Vignetting; then
    echo "FAILED tool in a folder of any name: its module beside it was not found"
    cat "$work/errors"
    failures=$((failures + 1))
fi
expect "missing input of any name" 2 "cannot read $work/fehlt-ü.png: No such file" apply Vignetting "$work/fehlt-ü.png" -o "$work/out/x.png"
expect "missing folder of any name" 2 "(there is no folder $work/nö)" apply Vignetting "$work/y16.png" -o "$work/nö/x.png"
expect "missing settings file of any name" 2 "settings file $work/Bühne/fehlt-ä.txt" \
    apply Vignetting --settings "$work/Bühne/fehlt-ä.txt" "$work/y16.png" -o "$work/out/x.png"
expect "input as output of any name" 2 "it is the input" apply Vignetting "$work/レンズ.png" -o "$work/レンズ.png"

# TIFF out and back in. Wine's encoder takes 8-bit grey, RGB and RGBA, whose pixels come
# back as they were written; 16-bit grey it refuses, which its decoder reads.
for format in y800:"8 0" rgb24:"8 2" rgb32:"8 6"; do
    name=${format%%:*} kind=${format#*:}
    expect "chart $name tiff" 0 "" chart "$work/$name.tif" --size 64x48 --format "$name"
    check_tiff "chart $name tiff" "$work/$name.tif"
    expect "apply $name from tiff" 0 "" apply Vignetting --settings "$work/vignetting.txt" "$work/$name.tif" -o "$work/out/$name-from-tiff.png"
    check_png "apply $name from tiff" "$work/out/$name-from-tiff.png" "$kind"
    expect "apply $name from png" 0 "" apply Vignetting --settings "$work/vignetting.txt" "$work/$name.png" -o "$work/out/$name-from-png.png"
    same_file "apply $name from tiff" "$work/out/$name-from-tiff.png" "$work/out/$name-from-png.png"
    expect "apply $name to tiff" 0 "" apply Vignetting "$work/$name.png" -o "$work/out/$name.TIFF"
    check_tiff "apply $name to tiff" "$work/out/$name.TIFF"
done
expect "chart y16 tiff" 2 "cannot write $work/y16.tif: the Windows Imaging Component cannot encode this pixel format" \
    chart "$work/y16.tif" --size 64x48 --format y16
[ -e "$work/y16.tif" ] && echo "FAILED chart y16 tiff: a file was left" && failures=$((failures + 1))
expect "apply y16 from tiff" 0 "" apply Vignetting "$data/chart_y16.tif" -o "$work/out/chart_y16-from-tiff.png"
expect "apply y16 from png" 0 "" apply Vignetting "$data/chart_y16.png" -o "$work/out/chart_y16-from-png.png"
same_file "apply y16 from tiff" "$work/out/chart_y16-from-tiff.png" "$work/out/chart_y16-from-png.png"
head -c 2000 "$work/rgb24.tif" >"$work/truncated.tif"
expect "truncated tiff" 2 "cannot read $work/truncated.tif: " apply Vignetting "$work/truncated.tif" -o "$work/out/x.png"

# JPEG in: 8-bit grey and colour, as the camera writes them.
for jpeg in camera_grey:"48 32 8 0" camera_rgb:"48 32 8 2"; do
    name=${jpeg%%:*} shape=${jpeg#*:}
    expect "apply $name jpeg" 0 "" apply Vignetting "$data/$name.jpg" -o "$work/out/$name.png"
    check_png_size "apply $name jpeg" "$work/out/$name.png" "$shape"
done
head -c 300 "$data/camera_rgb.jpg" >"$work/truncated.jpg"
expect "truncated jpeg" 2 "cannot read $work/truncated.jpg: " apply Vignetting "$work/truncated.jpg" -o "$work/out/x.png"

# Wine reads a module's strings in the language of its Unix locale at the start and
# ignores the thread's user-interface language: --lang says that it had no effect.
expect "--lang without effect" 0 "note: --lang de has no effect here" list --lang de

if ls "$work/out" "$work/Ausgabe-ü" "$work/Bühne" | grep -q '^pri'; then
    echo "FAILED: a temporary file was left behind"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "prismend.exe: all cases passed"
[ "$failures" -eq 0 ]
