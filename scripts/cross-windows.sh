#!/usr/bin/env bash
# Cross builds OX Dede for 64-bit Windows on a Debian amd64 machine with MinGW-w64 and checks it under Wine:
# the VST3 with its factory presets, the Standalone, dede-render, the tests run under Wine through CTest,
# renders compared with the native build's, the installer and the zip. Every binary is linked statically;
# the script checks from the import tables that only Windows' own DLLs are imported.
#   scripts/cross-windows.sh          everything, in build-win; the libraries built for MinGW are kept for
#                                     every later run and checkout in ~/.cache/ox-dede/windows-libraries
#   scripts/cross-windows.sh --ci     the VST3 and the tests only, run under Wine (scripts/check-windows.sh)
#   JOBS=2 scripts/cross-windows.sh   build jobs (default: all cores, at most 8)
#   DEDE_LINUX_RENDER=PATH            the Linux dede-render to compare renders with (default: build/'s)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
win="$root/build-win"
deps="${DEDE_WINDOWS_LIBRARIES:-${XDG_CACHE_HOME:-$HOME/.cache}/ox-dede/windows-libraries}"
prefix="$deps/prefix"
mode=full
[ "${1:-}" = "--ci" ] && mode=ci
cores="$(nproc)"
export CMAKE_BUILD_PARALLEL_LEVEL="${JOBS:-$((cores < 8 ? cores : 8))}"
triplet=x86_64-w64-mingw32
version="$(sed -nE 's/^project\(OXDede VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")"
started=$SECONDS
phase() { echo; echo "== $* ($((SECONDS - started)) s)"; }

# Wine in a prefix of its own, without its Mono and Gecko installers, and quiet.
export WINEPREFIX="${WINEPREFIX:-$win/wine}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# --- Packages: the MinGW compiler with posix threads, Wine, Xvfb, NSIS, what builds the libraries, and
# Python for the render comparison and the installer's file lists.
phase "packages"
"$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 \
    libz-mingw-w64-dev wine wine64 xvfb x11-utils nsis zip make dpkg-dev python3

# --- Libraries Debian has no MinGW build of, from Debian's own source packages. apt reads a private list
# of the machine's repositories as deb-src, so the machine's own apt set-up is not touched.
phase "libraries for MinGW ($prefix)"
apt_dir="$deps/apt"
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1)
fetch_source() { # PACKAGE: unpacks Debian's source with its patches applied, once; prints the folder
    local package="$1" folder
    folder="$(find "$deps/src" -maxdepth 1 -type d -name "$package-[0-9]*" | head -n 1)"
    if [ -z "$folder" ]; then
        if [ ! -d "$apt_dir/lists" ]; then
            mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
            for list in /etc/apt/sources.list.d/*.sources; do
                [ -f "$list" ] && grep -q '^Types:.*\bdeb\b' "$list" || continue
                sed -E 's/^Types:.*/Types: deb-src/' "$list" > "$apt_dir/sources/$(basename "$list")"
            done
            if [ -f /etc/apt/sources.list ]; then
                sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list > "$apt_dir/sources/sources.list"
            fi
            apt-get "${apt_options[@]}" update -qq
        fi
        (cd "$deps/src" && apt-get "${apt_options[@]}" source -qq "$package" > /dev/null 2>&1) \
            || { echo "apt-get source $package failed" >&2; exit 1; }
        folder="$(find "$deps/src" -maxdepth 1 -type d -name "$package-[0-9]*" | head -n 1)"
    fi
    echo "$folder"
}
build_library() { # PACKAGE [cmake options...]: builds and installs a static library into the prefix, once
    local package="$1"; shift
    local source stamp
    source="$(fetch_source "$package")"
    stamp="$prefix/.built/$(basename "$source")-$(echo "$*" | md5sum | cut -c 1-8)" # rebuilt when the options change
    [ -f "$stamp" ] && { echo "$(basename "$source"): built before"; return; }
    echo "$(basename "$source"): building"
    local tree="$deps/build/$(basename "$source")"
    rm -rf "$tree"
    cmake -S "$source" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake" -DDEDE_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" > "$tree.log" 2>&1 \
        && cmake --build "$tree" >> "$tree.log" 2>&1 && cmake --install "$tree" >> "$tree.log" 2>&1 \
        || { tail -n 30 "$tree.log"; exit 1; }
    mkdir -p "$(dirname "$stamp")"
    touch "$stamp"
}
build_autotools_library() { # PACKAGE [configure options...]: the same for a library CMake cannot build
    local package="$1"; shift
    local source stamp
    source="$(fetch_source "$package")"
    stamp="$prefix/.built/$(basename "$source")-$(echo "$*" | md5sum | cut -c 1-8)"
    [ -f "$stamp" ] && { echo "$(basename "$source"): built before"; return; }
    echo "$(basename "$source"): building"
    local tree="$deps/build/$(basename "$source")"
    rm -rf "$tree"
    mkdir -p "$tree"
    (cd "$tree" && "$source/configure" --host=$triplet --prefix="$prefix" --disable-shared --enable-static "$@" \
        CC=$triplet-gcc-posix && make -j "$CMAKE_BUILD_PARALLEL_LEVEL" && make install) > "$tree.log" 2>&1 \
        || { tail -n 30 "$tree.log"; exit 1; }
    mkdir -p "$(dirname "$stamp")"
    touch "$stamp"
}
mkdir -p "$deps/src" "$deps/build" "$prefix"
build_library libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
# Without the SIMD code, which would need nasm.
build_library libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# JUCE compiles jpeglib.h with JPEG_INTERNALS, which wants the header the library keeps to itself; and it
# includes it inside a namespace of its own after <windows.h>, where "boolean" must be declared again
# although rpcndr.h has declared it globally.
jpeg_source="$(fetch_source libjpeg-turbo)"
cp "$jpeg_source/jpegint.h" "$prefix/include/"
perl -0pi -e 's/#ifndef __RPCNDR_H__[^\n]*\n(typedef unsigned char boolean;)\n#endif\n/$1\n/' "$prefix/include/jconfig.h"
if grep -q '__RPCNDR_H__' "$prefix/include/jconfig.h" || ! grep -qx 'typedef unsigned char boolean;' "$prefix/include/jconfig.h"; then
    echo "jconfig.h: the declaration of boolean is not where JUCE needs it" >&2
    exit 1
fi
# dede-render's audio files: libsndfile with FLAC, Ogg Vorbis and Opus. MinGW's stack protector and
# fortified sources would need its libssp; MP3 (mpg123, LAME) is left out, see README.
build_library libogg -DINSTALL_DOCS=OFF
build_library flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
# Opus 1.3.1's release lacks a file its CMake build includes. Its configure fortifies the sources unless
# told they are not to be.
build_autotools_library opus --disable-doc --disable-extra-programs --disable-stack-protector \
    CPPFLAGS=-D_FORTIFY_SOURCE=0
build_library libvorbis
# FLAC's headers declare its functions as imported from a DLL unless told the library is static.
build_library libsndfile -DCMAKE_C_FLAGS=-DFLAC__NO_DLL -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=ON \
    -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF

# --- The Windows build. JUCE's CMake package is installed under the build machine's multiarch folder,
# where a cross build's search does not look; its modules are architecture-independent sources.
juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig\.cmake$' | head -n 1)")"
tests=(EngineTest OracleTest ShellTest ParametersTest StateTest ReleaseTest ConcurrencyTest RealtimeTest FuzzReplayTest
       OxLookTest OxEditorTest OxNeonTest OxScaledEditorTest EchoEditorTest dede-host-tests)
targets=(OXDede_VST3 dede-render "${tests[@]}")
[ "$mode" = full ] && targets+=(OXDede_Standalone)
phase "Windows build ($win): ${targets[*]}"
"$root/scripts/build.sh" "$win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake" -DDEDE_WINDOWS_PREFIX="$prefix" \
    -DJUCE_DIR="$juce_dir" -DDEDE_BENCH=OFF -DDEDE_TESTS=ON -- "${targets[@]}"

vst3="$win/OXDede_artefacts/Release/VST3/OX Dede.vst3"
vst3_library="$vst3/Contents/x86_64-win/OX Dede.vst3"
standalone="$win/OXDede_artefacts/Release/Standalone/OX Dede.exe"
render="$win/tools/render/dede-render.exe"
presets="$win/presets/vst3"

# JUCE needs an X display under Wine (its message window and timers). Every Wine run of the script shares
# one: Wine's own processes outlive a program and keep the display they started on.
mkdir -p "$win"
wineserver -k 2> /dev/null || true
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$win/display.txt" 2> "$win/xvfb.log" &
xvfb_pid=$!
trap 'wineserver -k 2> /dev/null || true; kill "$xvfb_pid" 2> /dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$win/display.txt" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$win/display.txt")"

# --- Import tables: Windows' own DLLs only (those of a fresh Wine prefix's system32, where Windows keeps
# its own), none of MinGW's runtime (libstdc++, libgcc, winpthread, zlib).
phase "import tables"
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i > /dev/null 2>&1
system32="$WINEPREFIX/drive_c/windows/system32"
binaries=("$vst3_library" "$render")
[ "$mode" = full ] && binaries+=("$standalone")
imports_ok=1
import_report=()
for binary in "${binaries[@]}"; do
    mapfile -t dlls < <("$triplet-objdump" -p "$binary" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p')
    foreign=()
    for dll in "${dlls[@]}"; do
        [ -n "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ] || foreign+=("$dll")
    done
    import_report+=("$(basename "$binary"): $(stat -c %s "$binary") bytes, imports ${dlls[*]}")
    if [ ${#foreign[@]} -gt 0 ] || [ ${#dlls[@]} -eq 0 ]; then
        imports_ok=0
        import_report+=("  NOT Windows' own: ${foreign[*]:-no import table}")
    fi
done
printf '%s\n' "${import_report[@]}"
preset_count="$(find "$presets" -name '*.vstpreset' | wc -l)"
echo "factory presets: $preset_count .vstpreset files in $presets"

# --- Tests under Wine, through CTest and the toolchain's emulator, in a display of their own.
phase "tests under Wine ($WINEPREFIX)"
ctest_rc=0
(cd "$win" && ctest --output-on-failure --timeout 600 -j "$CMAKE_BUILD_PARALLEL_LEVEL" \
    > "$win/ctest-wine.log" 2>&1) || ctest_rc=$?
grep -E '^\s*[0-9]+/[0-9]+ Test' "$win/ctest-wine.log" | grep -vE '\s+Passed\s' || true
skipped_report="$(grep -oP 'Test +#\d+: \K\S+(?=.*\*\*\*Skipped)' "$win/ctest-wine.log" | LC_ALL=C sort || true)"
test_summary="$(grep -E 'tests passed|tests failed' "$win/ctest-wine.log" || echo "no CTest summary")"
echo "$test_summary"
[ -n "$skipped_report" ] && echo "skipped ($(wc -l <<< "$skipped_report")), each saying why in $win/ctest-wine.log:" \
    && sed 's/^/  /' <<< "$skipped_report"

status=0
[ "$imports_ok" -eq 1 ] || { echo "a binary imports DLLs that Windows does not have"; status=1; }
[ "$preset_count" -gt 0 ] || { echo "no factory presets written"; status=1; }
[ "$ctest_rc" -eq 0 ] || { echo "tests failed under Wine; see $win/ctest-wine.log"; status=1; }
if [ "$mode" = ci ]; then
    echo "run time: $((SECONDS - started)) s"
    exit "$status"
fi

# --- The Standalone started as a user would: it must open its window and keep running until closed.
phase "Standalone under Wine"
wine "$standalone" > "$win/standalone.log" 2>&1 &
standalone_pid=$!
standalone_ok=0
for _ in $(seq 30); do
    sleep 1
    kill -0 "$standalone_pid" 2> /dev/null || break
    xwininfo -root -tree | grep -q '"OX Dede"' && { standalone_ok=1; break; }
done
sleep 2
kill -0 "$standalone_pid" 2> /dev/null || standalone_ok=0
wine taskkill /f /im "OX Dede.exe" > /dev/null 2>&1 || true
wait "$standalone_pid" 2> /dev/null || true
echo "Standalone: $([ "$standalone_ok" -eq 1 ] && echo "opened its window \"OX Dede\" and ran" || echo "FAILED to open its window (see $win/standalone.log)")"

# --- Renders: the demo with the default settings and four factory presets of different styles, and the
# pinned release's input file through two more ("file ..."), by the Windows dede-render under Wine and by
# the Linux build's (build/, when it has been built).
phase "renders, Windows (Wine) against Linux"
renders="$win/cross-renders"
rm -rf "$renders"
mkdir -p "$renders"
linux_render="${DEDE_LINUX_RENDER:-$root/build/tools/render/dede-render}"
cases=("demo" "Worn Tape Wobble" "Analog Runaway" "Shoegaze Wash" "Cosmic Ping-Pong" "file Dub Throw" "file Reverse Swell")
input_file="$root/tests/data/release-1.0.0/input.wav"
render_report="$renders/compare.txt"
renders_ok=1
if [ -x "$linux_render" ]; then
    for case in "${cases[@]}"; do
        case "$case" in
            demo) args=() ;;
            file\ *) args=("$input_file" --preset "${case#file }") ;;
            *) args=(--preset "$case") ;;
        esac
        name="${case// /-}"
        wine "$render" "${args[@]}" -o "$renders/$name.windows.wav" > /dev/null
        "$linux_render" "${args[@]}" -o "$renders/$name.linux.wav" > /dev/null
    done
    "$root/scripts/compare-renders.py" "$renders" windows linux "${cases[@]}" > "$render_report" || renders_ok=0
else
    echo "not compared: no Linux dede-render at $linux_render (scripts/build.sh build)" > "$render_report"
fi
cat "$render_report"

# --- What is shipped, laid out by where it goes (see packaging/windows/installer.nsi), then zipped as it is.
phase "zip and installer"
name="OX-Dede-$version-win64"
stage="$win/package/$name"
rm -rf "$win/package"
mkdir -p "$stage/VST3" "$stage/VST3 Presets/Pellwick Audio/OX Dede" "$stage/OX Dede"
cp -r "$vst3" "$stage/VST3/"
cp "$presets"/*.vstpreset "$stage/VST3 Presets/Pellwick Audio/OX Dede/"
cp "$standalone" "$render" "$stage/OX Dede/"
sed 's/$/\r/' "$root/LICENSE" > "$stage/OX Dede/LICENSE.txt"
# The shipped binaries without their symbol tables, as Debian's package has them.
find "$stage" -type f \( -name '*.exe' -o -path '*/x86_64-win/*.vst3' \) -exec "$triplet-strip" --strip-unneeded {} +
source "$root/scripts/release-time.sh"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip_file="$win/$name.zip"
rm -f "$zip_file"
(cd "$win/package" && find "$name" | LC_ALL=C sort | zip -X -q "$zip_file" -@)
"$root/packaging/windows/file-lists.py" "$stage" "$win/package/files.nsh"
setup="$win/$name-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$win/package/files.nsh" -DOUTFILE="$setup" \
    "$root/packaging/windows/installer.nsi"
for f in "$zip_file" "$setup"; do echo "$(basename "$f"): $(stat -c %s "$f") bytes"; done

# --- The installer under Wine: a silent install puts every staged file in its place, the installed VST3
# loads in the hosting tests, and the silent uninstall leaves the machine's files as they were.
phase "installer under Wine"
installed="$win/install-test"
rm -rf "$installed"
mkdir -p "$installed"
drive="$WINEPREFIX/drive_c"
list_files() { (cd "$drive" && find . -type f ! -path './windows/*' ! -path './users/*/Temp/*' | LC_ALL=C sort); }
expected_files() { # the staged files under the Windows folders the installer puts them in, as on the drive
    (cd "$stage/VST3" && find . -type f | sed 's|^\.|./Program Files/Common Files/VST3|')
    (cd "$stage/VST3 Presets" && find . -type f | sed 's|^\.|./ProgramData/VST3 Presets|')
    (cd "$stage/OX Dede" && find . -type f | sed 's|^\.|./Program Files/Pellwick Audio/OX Dede|')
    echo "./Program Files/Pellwick Audio/OX Dede/Uninstall.exe"
    echo "./ProgramData/Microsoft/Windows/Start Menu/Programs/OX Dede.lnk"
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pellwick Audio OX Dede'
uninstaller='C:\Program Files\Pellwick Audio\OX Dede\Uninstall.exe'
uninstall() { wine "$uninstaller" /S && wineserver -w; }
# An installation left by an interrupted run goes first, so that the prefix is as before any install.
if wine reg query "$uninstall_key" /reg:64 > /dev/null 2>&1; then uninstall; fi
list_files > "$installed/before.txt"
wine "$setup" /S
wineserver -w
list_files > "$installed/after-install.txt"
LC_ALL=C comm -13 "$installed/before.txt" "$installed/after-install.txt" > "$installed/installed.txt"
expected_files | LC_ALL=C sort > "$installed/expected.txt"
install_ok=1
diff -u "$installed/expected.txt" "$installed/installed.txt" || install_ok=0
wine reg query "$uninstall_key" /reg:64 > "$installed/registry.txt" 2>&1 || install_ok=0
grep -q 'UninstallString' "$installed/registry.txt" || install_ok=0
echo "silent install: $(wc -l < "$installed/installed.txt") files; uninstall entry: $(grep -c REG_ "$installed/registry.txt") values"

installed_rc=0
(cd "$win" && DEDE_VST3_BUNDLE='C:\Program Files\Common Files\VST3\OX Dede.vst3' \
    wine tests/hosting/dede-host-tests.exe --gtest_filter='Formats/Load.*:Formats/Identity.*:HostedVst3Editor.*' \
    > "$installed/hosting.log" 2>&1) || installed_rc=$?
installed_summary="$(grep -E '^\[  (PASSED  |FAILED  |SKIPPED )\] [0-9]+ tests?' "$installed/hosting.log" | tr '\n' ' ' || true)"
echo "hosting tests on the installed VST3: $installed_summary"

uninstall
list_files > "$installed/after-uninstall.txt"
uninstall_ok=1
diff -u "$installed/before.txt" "$installed/after-uninstall.txt" || uninstall_ok=0
if wine reg query "$uninstall_key" /reg:64 > /dev/null 2>&1; then uninstall_ok=0; fi

phase "summary"
echo "binaries (size, imported DLLs):"
printf '  %s\n' "${import_report[@]}"
echo "tests under Wine: $test_summary"
echo "  skipped: $(wc -l <<< "$skipped_report") (listed above)"
echo "Standalone: $([ "$standalone_ok" -eq 1 ] && echo "opened its window and ran" || echo FAILED)"
echo "renders, largest |Windows - Linux| per file (bound 1e-5):"
sed 's/^/  /' "$render_report"
echo "zip: $zip_file ($(stat -c %s "$zip_file") bytes)"
echo "installer: $setup ($(stat -c %s "$setup") bytes)"
echo "  silent install: $([ "$install_ok" -eq 1 ] && echo "every file where it belongs" || echo FAILED)"
echo "  installed VST3 in the hosting tests: $installed_summary"
echo "  uninstall: $([ "$uninstall_ok" -eq 1 ] && echo "the drive's files as before" || echo FAILED)"
echo "run time: $((SECONDS - started)) s"

[ "$standalone_ok" -eq 1 ] || { echo "the Standalone did not open its window"; status=1; }
[ "$renders_ok" -eq 1 ] || { echo "renders differ beyond 1e-5"; status=1; }
[ "$install_ok" -eq 1 ] || { echo "the silent install did not put the files where they belong"; status=1; }
[ "$installed_rc" -eq 0 ] || { echo "the installed VST3 failed the hosting tests; see $installed/hosting.log"; status=1; }
[ "$uninstall_ok" -eq 1 ] || { echo "the uninstaller did not leave the files as they were"; status=1; }
exit "$status"
