#!/usr/bin/env bash
# Builds the Debian package and checks its content and dependencies. With
# QVR_TEST_DEB_INSTALL=1 (a disposable machine, as root) it also installs the
# package with apt-get, uses it, and removes it again.
# Usage: test_package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
deb=$(ls "$work"/qvr_*.deb)
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/qvr ./usr/bin/qvr-cli ./usr/lib/qvr/qvr ./usr/lib/qvr/qvr-cli \
            ./usr/lib/qvr/Picture/Pic_001.jpg ./usr/share/applications/io.qvr.QVR.desktop \
            ./usr/share/metainfo/io.qvr.QVR.metainfo.xml ./usr/share/man/man1/qvr-cli.1.gz \
            ./usr/share/icons/hicolor/48x48/apps/io.qvr.QVR.png ./usr/share/mime/packages/io.qvr.QVR.xml \
            ./usr/share/icons/hicolor/48x48/mimetypes/application-x-qvr-sealed.png \
            ./usr/share/kio/servicemenus/io.qvr.QVR.desktop ./usr/share/nemo/actions/qvr-lock.nemo_action \
            ./usr/share/nemo/actions/qvr-unlock.nemo_action ./usr/share/qvr/help/index.html \
            ./usr/share/bash-completion/completions/qvr-cli ./usr/share/zsh/vendor-completions/_qvr-cli \
            ./usr/share/fish/vendor_completions.d/qvr-cli.fish; do
  grep -q " $path\( \|$\)" <<< "$contents" || fail "$path is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6widgets6 libqt6network6 libqt6webenginewidgets6 libzip4 libcurl4; do
  grep -q "$lib" <<< "$depends" || fail "no dependency on $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = qvr ] || fail "package name"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
case "$maintainer" in *@localhost*|"") fail "maintainer address: $maintainer" ;; esac

# Debian's own checker: no errors or warnings, and the binaries carry the hardening
# (bind-now, fortified calls) it looks for.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps installs it)"
report=$(lintian --display-info --tag-display-limit 0 "$deb" 2>&1 || true)
if grep -q '^E: ' <<< "$report"; then
  fail "lintian reports errors:
$(echo "$report" | grep '^E: ')"
fi
if grep -q '^W: ' <<< "$report"; then
  fail "lintian reports warnings:
$(grep '^W: ' <<< "$report")"
fi
if grep -q 'hardening-' <<< "$report"; then
  fail "lintian reports missing hardening:
$(echo "$report" | grep 'hardening-')"
fi

if [ "${QVR_TEST_DEB_INSTALL:-0}" = 1 ] && [ "$(id -u)" -eq 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null
  head -c 1000 /dev/urandom > "$work/plain"
  /usr/bin/qvr-cli lock --password x "$work/plain" "$work/locked"
  /usr/bin/qvr-cli unlock --password x "$work/locked" "$work/back"
  cmp "$work/plain" "$work/back" || fail "installed package round trip"
  # The package's triggers have registered the sealed type and QVR for it.
  /usr/bin/qvr-cli seal --kdf interactive --password x "$work/plain" >/dev/null
  cp "$work/plain.qvrs" "$work/renamed.pdf"
  for file in "$work/plain.qvrs" "$work/renamed.pdf"; do
    type=$(HOME="$work" XDG_CURRENT_DESKTOP= xdg-mime query filetype "$file")
    [ "$type" = application/x-qvr-sealed ] || fail "installed: $file is $type"
  done
  app=$(HOME="$work" XDG_CURRENT_DESKTOP= xdg-mime query default application/x-qvr-sealed)
  [ "$app" = io.qvr.QVR.desktop ] || fail "installed: the sealed type opens with '$app'"
  desktop-file-validate /usr/share/applications/io.qvr.QVR.desktop
  appstreamcli validate --no-net /usr/share/metainfo/io.qvr.QVR.metainfo.xml >/dev/null
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb /usr/bin/qvr --version | grep -qx "qvr [0-9.]*" ||
    fail "installed: qvr --version without a display"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -q qvr >/dev/null
  [ ! -e /usr/bin/qvr-cli ] && [ ! -e /usr/lib/qvr ] || fail "package not removed cleanly"
fi
echo "package test passed"
