#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed pexom, as `cmake --install` and `cpack -G DEB` lay it out.
#   install_test.sh tree    BUILD_DIR SOURCE_DIR VERSION   the tree, its validators, the
#                                                          installed program, the uninstall
#   install_test.sh package BUILD_DIR SOURCE_DIR VERSION   the .deb: its contents and fields
# Everything happens in a temporary folder; the only network use is loopback.
set -uo pipefail

mode="${1:?mode}"
build="$(cd "${2:?build folder}" && pwd)"
source="$(cd "${3:?source folder}" && pwd)"
version="${4:?version}"

work="$(mktemp -d "${TMPDIR:-/tmp}/pexom-install.XXXXXX")"
pexom_pid=""
cleanup() {
    if [ -n "$pexom_pid" ]; then
        kill -KILL "$pexom_pid" 2>/dev/null
        wait "$pexom_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
    failed=$((failed + 1))
    echo "FAILED: $*" >&2
}
# check DESCRIPTION COMMAND...: the command must succeed.
check() {
    local what="$1"
    shift
    if "$@"; then pass; else fail "$what"; fi
}
# quiet DESCRIPTION COMMAND...: the command must succeed and print nothing (validators that
# report problems without failing).
quiet() {
    local what="$1" output
    shift
    if output="$("$@" 2>&1)" && [ -z "$output" ]; then
        pass
    else
        fail "$what"
        printf '%s\n' "$output" >&2
    fi
}
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

# The files an install under PREFIX must hold, relative to the prefix, sorted.
expected_files() {
    local size name
    {
        echo bin/pexom
        echo lib/pexom/pexom-desktop.so
        echo share/applications/pexom.desktop
        echo share/icons/hicolor/scalable/apps/pexom.svg
        for size in 16 22 24 32 48 64 128 256; do
            echo "share/icons/hicolor/${size}x${size}/apps/pexom.png"
        done
        echo share/man/man1/pexom.1.gz
        echo share/metainfo/io.github.pexom.pexom.metainfo.xml
        echo share/pexom/help/pexom.html
        for name in "$source"/examples/*; do
            echo "share/pexom/examples/${name##*/}"
        done
        echo share/systemd/user/pexom.service
    } | LC_ALL=C sort
}

files_under() {
    (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort
}

same_lines() {
    local what="$1" expected="$2" actual="$3"
    if [ "$expected" = "$actual" ]; then
        pass
    else
        fail "$what"
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2
    fi
}

# A DESTDIR install with prefix /usr, as a package lays it out; its manifest is kept beside it.
install_into() {
    local root="$1"
    if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
        cat "$work/install.log" >&2
        fail "cmake --install into $root"
        finish
    fi
    cp "$build/install_manifest.txt" "$root.manifest"
}

png_is_square() {
    local file="$1" size="$2"
    file -b "$file" | grep -q "^PNG image data, $size x $size,"
}

# pexom --help names the help page and the sample folder it found.
found_paths_are() {
    local program="$1" data="$2" output
    output="$("$program" --help)" || return 1
    grep -qxF "Help: $data/help/pexom.html" <<<"$output" &&
        grep -qxF "Sample settings and lists: $data/examples" <<<"$output"
}

port_open() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A port as the end-to-end harness picks one: below the kernel's ephemeral range (32768 up), so
# that no outgoing connection of a parallel test holds it, at random, and not listened on now.
free_port() {
    local attempt port
    for attempt in $(seq 100); do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 12001))
        if ! port_open "$port"; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

# The unit's command line on the installed program: pexom --headless SETTINGS, no standard
# input, stopped by SIGTERM, ends with 0. A port taken between the choice and the start makes
# pexom end at once with 255: another port is tried then. With "window" as second argument the
# program is started as the menu entry starts it, without a display: it must load its window
# module, find no display, and serve on the console.
runs_as_the_service_does() {
    local program="$1" mode="${2:-}" config="$work/config/pexom" attempt port rc
    mkdir -p "$config"
    for attempt in 1 2 3 4 5; do
        port="$(free_port)" || break
        printf '[general]\nport=%s\n' "$port" >"$config/pexom.ini"
        if [ "$mode" = window ]; then
            env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
                "$program" "$config/pexom.ini" </dev/null >"$work/service.out" 2>&1 &
        else
            "$program" --headless "$config/pexom.ini" </dev/null >"$work/service.out" 2>&1 &
        fi
        pexom_pid=$!
        local waited=0
        while ! port_open "$port" && kill -0 "$pexom_pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        # Not open, or opened by another program while ours had already given up.
        if ! port_open "$port" || ! kill -0 "$pexom_pid" 2>/dev/null; then
            kill -KILL "$pexom_pid" 2>/dev/null
            wait "$pexom_pid" 2>/dev/null
            pexom_pid=""
            continue
        fi
        kill -TERM "$pexom_pid"
        waited=0
        while kill -0 "$pexom_pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        wait "$pexom_pid"
        rc=$?
        pexom_pid=""
        if [ "$rc" -ne 0 ]; then
            cat "$work/service.out" >&2
            return 1
        fi
        if [ "$mode" = window ] && { grep -q "cannot be loaded" "$work/service.out" ||
            ! grep -q "no display can be opened" "$work/service.out"; }; then
            cat "$work/service.out" >&2
            return 1
        fi
        return 0
    done
    echo "no free port found for the service run" >&2
    return 1
}

tree() {
    local root="$work/root" data
    install_into "$root"
    data="$root/usr/share/pexom"

    same_lines "installed files" "$(expected_files)" "$(files_under "$root/usr")"
    same_lines "manifest lists every installed file" \
        "$(expected_files | sed 's|^|/usr/|')" "$(LC_ALL=C sort "$root.manifest")"
    check "program is executable" test -x "$root/usr/bin/pexom"
    same_lines "only the program is executable" "bin/pexom" \
        "$(cd "$root/usr" && find . -type f -perm /111 | sed 's|^\./||')"

    # The menu entry and the icon it names.
    local desktop="$root/usr/share/applications/pexom.desktop"
    quiet "desktop-file-validate" desktop-file-validate "$desktop"
    check "menu entry starts the installed program" grep -qx "Exec=/usr/bin/pexom" "$desktop"
    check "menu entry: generic name" grep -qx "GenericName=Web proxy" "$desktop"
    check "menu entry: categories" grep -qx "Categories=Network;Qt;" "$desktop"
    check "menu entry: startup notification" grep -qx "StartupNotify=true" "$desktop"
    check "menu entry: icon" grep -qx "Icon=pexom" "$desktop"
    local png size
    for png in "$root"/usr/share/icons/hicolor/*x*/apps/pexom.png; do
        size="${png%/apps/pexom.png}"
        size="${size##*/}"
        check "icon $size is a ${size%x*}-pixel PNG" png_is_square "$png" "${size%x*}"
    done
    check "scalable icon is SVG" grep -q "<svg" "$root/usr/share/icons/hicolor/scalable/apps/pexom.svg"

    # AppStream: valid, launching the installed menu entry, its newest release this version.
    local metainfo="$root/usr/share/metainfo/io.github.pexom.pexom.metainfo.xml"
    check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
    check "metainfo launches pexom.desktop" \
        grep -q '<launchable type="desktop-id">pexom.desktop</launchable>' "$metainfo"
    check "metainfo's newest release is $version" \
        grep -m1 -q "<release version=\"$version\"" "$metainfo"

    # The manual page renders without a warning, for this version.
    local page="$root/usr/share/man/man1/pexom.1.gz"
    quiet "man --warnings" sh -c 'LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" >/dev/null' _ "$page"
    check "manual page names version $version" sh -c 'zcat "$1" | grep -q "^\.TH PEXOM 1 .*\"pexom $2\""' _ "$page" "$version"

    # The user unit runs the installed program on the user's settings file.
    local unit="$root/usr/share/systemd/user/pexom.service"
    check "unit runs pexom --headless on the user's settings" \
        grep -qx 'ExecStart=/usr/bin/pexom --headless %E/pexom/pexom.ini' "$unit"
    check "unit stops with SIGTERM" grep -qx "KillSignal=SIGTERM" "$unit"
    check "unit reloads with SIGHUP" grep -qx 'ExecReload=/bin/kill -HUP $MAINPID' "$unit"

    # The program started from the install finds its help and samples there, also when started
    # through a link, and not those of the build folder.
    check "installed program finds its help and samples" found_paths_are "$root/usr/bin/pexom" "$data"
    mkdir -p "$work/links"
    ln -s "$root/usr/bin/pexom" "$work/links/pexom"
    check "program started through a link finds them" found_paths_are "$work/links/pexom" "$data"
    check "installed sample settings name no cache folder of the source tree" \
        sh -c '! grep -q "^cachedir=" "$1"' _ "$data/examples/pexom.ini"
    check "installed program runs as the unit starts it and ends on SIGTERM" \
        runs_as_the_service_does "$root/usr/bin/pexom"
    check "installed program loads its window module, and serves on the console without a display" \
        runs_as_the_service_does "$root/usr/bin/pexom" window

    # A prefix install without DESTDIR, as `make install PREFIX=...` makes it: there the unit's
    # program exists, so systemd can check the unit whole.
    local prefix="$work/prefix"
    if cmake --install "$build" --prefix "$prefix" >"$work/prefix.log" 2>&1; then
        pass
        check "prefix install: menu entry names its program" \
            grep -qx "Exec=$prefix/bin/pexom" "$prefix/share/applications/pexom.desktop"
        if command -v systemd-analyze >/dev/null; then
            mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
            quiet "systemd-analyze verify" env XDG_RUNTIME_DIR="$work/runtime" \
                MANPATH="$prefix/share/man" systemd-analyze --user verify \
                "$prefix/share/systemd/user/pexom.service"
        else
            echo "SKIPPED: systemd-analyze verify (no systemd-analyze on this machine)"
        fi
    else
        cat "$work/prefix.log" >&2
        fail "cmake --install --prefix $prefix"
    fi

    # Uninstall: every installed file goes, the user's files stay (a cache folder chosen inside
    # the data folder included), and so does the folder that holds them.
    mkdir -p "$data/cache/example.com" "$work/config/pexom"
    echo "<p>cached</p>" >"$data/cache/example.com/index.html"
    echo "example.com/" >"$work/config/pexom/RejectUrls.lst"
    if DESTDIR="$root" cmake -DMANIFEST="$root.manifest" -P "$source/cmake/uninstall.cmake" \
        >"$work/uninstall.log" 2>&1; then
        pass
    else
        cat "$work/uninstall.log" >&2
        fail "uninstall"
    fi
    same_lines "uninstall leaves only the user's files" "share/pexom/cache/example.com/index.html" \
        "$(files_under "$root/usr")"
    check "uninstall removes pexom's emptied folders" test ! -e "$data/help" -a ! -e "$data/examples"
    check "uninstall keeps the user's settings folder" test -f "$work/config/pexom/RejectUrls.lst"
    finish
}

package() {
    local out="$work/package" deb
    if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log" >&2
        fail "cpack -G DEB"
        finish
    fi
    deb="$(ls "$out"/*.deb 2>/dev/null | head -n1)"
    check "cpack made a .deb" test -f "$deb"
    [ -f "$deb" ] || finish
    echo "== ${deb##*/}"
    dpkg-deb --field "$deb"
    echo "== contents"
    dpkg-deb --contents "$deb"

    check "package name" test "$(dpkg-deb -f "$deb" Package)" = pexom
    check "package version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
    check "package architecture" test "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)"
    local depends library
    depends="$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')"
    for library in libc6 libstdc++6 zlib1g libbrotli1 libzstd1 libqt6widgets6 libqt6core6; do
        check "depends on $library (found from the linked libraries)" \
            grep -qxF "$library" <<<"$depends"
    done

    # The package holds exactly what an install under /usr holds.
    local unpacked="$work/unpacked" root="$work/root"
    dpkg-deb -x "$deb" "$unpacked"
    install_into "$root"
    same_lines "package files are the installed files" "$(files_under "$root")" "$(files_under "$unpacked")"
    check "package menu entry starts /usr/bin/pexom" \
        grep -qx "Exec=/usr/bin/pexom" "$unpacked/usr/share/applications/pexom.desktop"
    local binary
    for binary in bin/pexom lib/pexom/pexom-desktop.so; do
        check "package $binary is stripped" sh -c 'file -b "$1" | grep -q ", stripped"' _ "$unpacked/usr/$binary"
    done
    check "packaged program finds its help and samples" \
        found_paths_are "$unpacked/usr/bin/pexom" "$unpacked/usr/share/pexom"

    # Removal cannot reach the user's files: the package has no configuration files of its
    # own, and its only maintainer scripts are the ones cpack adds for a library under
    # /usr/lib (the window module), which run ldconfig and nothing else.
    dpkg-deb -e "$deb" "$work/control"
    same_lines "control archive holds control, md5sums and the ldconfig scripts" "control
md5sums
postinst
postrm" "$(ls "$work/control" | LC_ALL=C sort)"
    local script
    for script in postinst postrm; do
        same_lines "$script runs ldconfig only" "ldconfig" \
            "$(grep -vxE '#!/bin/sh|set -e|if \[ "\$1" = "(configure|remove)" \]; then|fi|' \
                "$work/control/$script" | sed 's/^[[:space:]]*//')"
    done
    finish
}

case "$mode" in
    tree) tree ;;
    package) package ;;
    *)
        echo "install_test.sh: unknown mode $mode" >&2
        exit 2
        ;;
esac
