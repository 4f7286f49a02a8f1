#!/usr/bin/env bash
# Installs the build into a DESTDIR and uses what was installed: the office command on a
# generated recording, the desktop program on the offscreen platform, a host program against
# the installed OrvoHID header and pkg-config file; validates the desktop entry and metainfo,
# builds the Debian packages and lists their contents, and checks the manuals.
# Usage: install_test.sh BUILD_DIR MAKE_RECORDING
set -euo pipefail
build="$(cd "$1" && pwd)"; make_recording="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
dest="$work/root"
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
usr="$dest/usr"
libdir="$(dirname "$(find "$usr/lib" -name 'liborvohid.so' -print -quit)")"
[ -n "$libdir" ] || fail "liborvohid.so not installed"

for f in bin/TessaranK610 bin/tessaran-correlate include/orvohid.h \
         share/tessaran-k610/config/english.csv share/tessaran-k610/pics \
         share/tessaran-k610/manuals/english.pdf share/tessaran-k610/manuals/german.pdf \
         share/applications/com.orvotec.TessaranK610.desktop \
         share/metainfo/com.orvotec.TessaranK610.metainfo.xml \
         share/icons/hicolor/scalable/apps/tessaran-k610.svg \
         share/icons/hicolor/256x256/apps/tessaran-k610.png \
         share/man/man1/tessaran-correlate.1.gz share/man/man1/TessaranK610.1.gz; do
  [ -e "$usr/$f" ] || fail "$f not installed"
done
[ -e "$libdir/liborvohid.so.1.0.6" ] || fail "liborvohid.so.1.0.6 not installed"
[ -e "$libdir/pkgconfig/orvohid.pc" ] || fail "orvohid.pc not installed"

echo "-- the installed tessaran-correlate"
"$make_recording" "$work/site.wav"
out="$("$usr/bin/tessaran-correlate" --pipe 200:1250 "$work/site.wav")"
echo "$out"
grep -q -- "-100" <<<"$out" || fail "installed tessaran-correlate did not find the −100 ms delay"

echo "-- the installed TessaranK610"
home="$work/home"; mkdir -p "$home"
out="$(HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen \
       "$usr/bin/TessaranK610" --version)"
echo "$out"
grep -q "$usr/share/tessaran-k610" <<<"$out" || fail "TessaranK610 did not find its program folder under share/"
set +e
HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen \
  timeout 5 "$usr/bin/TessaranK610" >"$work/app.log" 2>&1
rc=$?
set -e
# Still running after 5 s (the start window waits for the operator) is a successful start.
[ "$rc" -eq 124 ] || { cat "$work/app.log"; fail "TessaranK610 ended with $rc on the offscreen platform"; }
# The documents folder is whatever xdg-user-dir names for this home (the home itself when
# no user-dirs.dirs exists).
[ -n "$(find "$home" -path '*/OrvoTec/TessaranPC/config/english.csv' -print -quit)" ] ||
  fail "the folder tree was not seeded from the installed program folder"

echo "-- a host program against the installed OrvoHID"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags="$(pkg-config --define-prefix --cflags --libs orvohid)"
cc -o "$work/hid_host" "$(dirname "$0")/hid_host.c" $flags
LD_LIBRARY_PATH="$libdir" "$work/hid_host"

echo "-- desktop entry and metainfo"
desktop-file-validate "$usr/share/applications/com.orvotec.TessaranK610.desktop"
appstreamcli validate --no-net --pedantic \
  "$usr/share/metainfo/com.orvotec.TessaranK610.metainfo.xml" || \
  appstreamcli validate --no-net "$usr/share/metainfo/com.orvotec.TessaranK610.metainfo.xml"

echo "-- manuals"
# The page counts are those of the manuals as written; a change of text or pictures that moves
# them is a change to look at (and to record here).
for entry in english:5 german:5; do
  lang="${entry%%:*}"; expected="${entry##*:}"
  pages="$(pdfinfo "$usr/share/tessaran-k610/manuals/$lang.pdf" | awk '/^Pages:/ {print $2}')"
  echo "$lang.pdf: $pages pages"
  [ "${pages:-0}" = "$expected" ] || fail "$lang.pdf has ${pages:-no} pages, $expected expected"
done

echo "-- Debian packages"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null)
for p in tessaran-k610 liborvohid1 liborvohid-dev; do
  deb="$(ls "$work/pkg/${p}_"*.deb)"
  dpkg-deb --contents "$deb" > "$work/$p.list"
done
grep -q './usr/bin/TessaranK610$' "$work/tessaran-k610.list" || fail "program package lacks TessaranK610"
grep -q './usr/share/tessaran-k610/manuals/german.pdf$' "$work/tessaran-k610.list" || fail "program package lacks the manual"
grep -q 'liborvohid.so.1.0.6$' "$work/liborvohid1.list" || fail "liborvohid1 lacks the library"
grep -q './usr/include/orvohid.h$' "$work/liborvohid-dev.list" || fail "liborvohid-dev lacks the header"
grep -q 'pkgconfig/orvohid.pc$' "$work/liborvohid-dev.list" || fail "liborvohid-dev lacks orvohid.pc"
dpkg-deb -f "$(ls "$work/pkg/tessaran-k610_"*.deb)" Depends | grep -q 'libqt6widgets6' ||
  fail "program package does not depend on Qt (dpkg-shlibdeps)"
echo "installed program, library and packages: OK"
