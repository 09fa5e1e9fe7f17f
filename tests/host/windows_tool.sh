#!/bin/sh
# prismend.exe end to end under Wine: the main commands, their files and exit codes.
# Usage: windows_tool.sh WINE PRISMEND_EXE WORK_FOLDER
wine=$1 tool=$2 work=$3 data=$(dirname "$0")/data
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
expect "calibrate" 2 "lacks" calibrate lens "$work/y16.png"
expect "board chart" 2 "lacks" chart "$work/board.png" --board 10x7

if ls "$work/out" | grep -q '^pri'; then
    echo "FAILED: a temporary file was left behind"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "prismend.exe: all cases passed"
[ "$failures" -eq 0 ]
