# Sourced by the scripts that cross-build libraries for MinGW-w64 from Debian's sources.
#
# debian_sources WORK SOURCE=VERSION...: downloads each source package from the archives
# that apt already uses (their entries as deb-src, in a private apt state under WORK, so
# that the system's lists stay as they are; apt checks every file against the archive's
# signed index) and unpacks SOURCE into WORK/src/SOURCE. Output goes to stdout and stderr.
debian_sources() {
    local work=$1 list sources spec
    shift
    mkdir -p "$work/apt/sources" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
    for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        if [ -f "$list" ]; then sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"; fi
    done >"$work/apt/sources/debian-src.list"
    for sources in /etc/apt/sources.list.d/*.sources; do
        if [ -f "$sources" ]; then sed 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$sources" && echo; fi
    done >"$work/apt/sources/debian-src.sources"
    local apt_private=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/sources"
        -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o Dir::State::status=/dev/null)
    (
        cd "$work/src" || exit
        # An archive without sources only warns; the download says whether all is there.
        apt-get -q "${apt_private[@]}" update || true
        apt-get -q "${apt_private[@]}" source --download-only "$@" || exit
        for spec in "$@"; do
            local name=${spec%%=*} version=${spec#*=}
            dpkg-source --no-copy -x "${name}_${version#*:}.dsc" "$name" || exit
        done
    )
}
