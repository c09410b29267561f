#!/usr/bin/env bash
# The program as a desktop installs it: `cmake --install` into a temporary prefix puts every file
# where the freedesktop layout expects it, both validators pass, the desktop entry offers every
# image type the program lists, and the installed program finds its installed worker.
#   install_test.sh BUILD_DIR
set -uo pipefail
build=$1
id=org.corvane8.Corvane8
fail=0
pass=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then pass=$((pass + 1)); else echo "FAIL: $name"; fail=$((fail + 1)); fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

share=$prefix/share
desktop=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml
check "program in bin" [ -x "$prefix/bin/corvane8" ]
check "worker in libexec" [ -x "$prefix/libexec/corvane8/corvane8-thumbworker" ]
check "no worker in bin" [ ! -e "$prefix/bin/corvane8-thumbworker" ]
check "help page" [ -s "$share/corvane8/corvane8.html" ]
check "desktop entry" [ -s "$desktop" ]
check "metainfo" [ -s "$metainfo" ]
check "scalable icon" [ -s "$share/icons/hicolor/scalable/apps/$id.svg" ]
for size in 16 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  check "icon ${size}x${size} is that size" \
    /usr/bin/python3 -c 'import sys; from PIL import Image; sys.exit(Image.open(sys.argv[1]).size != (int(sys.argv[2]),) * 2)' \
    "$png" "$size"
done

check "desktop-file-validate" desktop-file-validate "$desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
check "desktop entry starts the program with files" grep -qx 'Exec=corvane8 %F' "$desktop"
check "desktop entry names the icon" grep -qx "Icon=$id" "$desktop"
check "desktop entry categories" grep -qx 'Categories=Graphics;Viewer;' "$desktop"
check "metainfo launches the desktop entry" \
  grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
check "metainfo provides the program" grep -qF '<binary>corvane8</binary>' "$metainfo"

# Every extension the program reads has its shared-mime-info type in the desktop entry.
mimetypes=$(sed -n 's/^MimeType=//p' "$desktop")
for ext in jpg jpeg bmp gif png tif tiff pcx pcd webp heic heif avif jxl; do
  type=$(awk -F: -v g="*.$ext" '$3 == g { print $2; exit }' /usr/share/mime/globs2)
  check "desktop entry opens .$ext ($type)" grep -q "\(^\|;\)$type;" <<<"$mimetypes"
done

# The newest release described is the program's version.
version=$(QT_QPA_PLATFORM= "$prefix/bin/corvane8" --version | awk '{ print $2 }')
check "metainfo release is $version" grep -q "<release version=\"$version\"" "$metainfo"

# The installed program, not the build folder's, finds its installed worker (thread mode 2). The
# worker is wrapped by a script that leaves a mark before it hands over to the real one, so the
# check fails when the thumbnail was made in the program's own process (a thread mode the hive did
# not give, or a worker found elsewhere).
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache
mkdir -p "$XDG_CONFIG_HOME/Corvane8" "$XDG_CACHE_HOME/Corvane8" "$work/imgs"
# A value missing from a section that exists reads as empty (caching off, no cache folder), so the
# section names the cache too.
printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Corvane8\\ThumbEngine]\n"ThreadMode"=dword:00000002\n"CacheThumbs"=dword:00000001\n"CacheThumbsDir"="%s"\n' \
  "$XDG_CACHE_HOME/Corvane8" >"$XDG_CONFIG_HOME/Corvane8/user.reg"
worker=$prefix/libexec/corvane8/corvane8-thumbworker
ran=$work/worker-ran
mv "$worker" "$worker.real"
printf '#!/bin/sh\necho "$$" >>"%s"\nexec "%s.real" "$@"\n' "$ran" "$worker" >"$worker"
chmod +x "$worker"
/usr/bin/python3 -c 'import sys; from PIL import Image; Image.new("RGB", (64, 48), (9, 99, 199)).save(sys.argv[1])' \
  "$work/imgs/a.jpg"
out=$(QT_QPA_PLATFORM= "$prefix/bin/corvane8" --make-thumbs "$work/imgs" 2>&1); rc=$?
check "installed program ends well with its worker" [ $rc -eq 0 ]
check "installed program runs its installed worker" [ -s "$ran" ]
check "installed worker made the thumbnail" grep -Eq '^1 Thumbnails processed' <<<"$out"
check "the thumbnail it made is stored in the cache file" grep -Eq '^1 thumbnail stored in ' <<<"$out"
[ $rc -eq 0 ] || echo "$out"

echo "$pass passed, $fail failed"
[ $fail -eq 0 ]
