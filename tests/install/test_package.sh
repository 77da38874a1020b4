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
            ./usr/share/icons/hicolor/48x48/apps/io.qvr.QVR.png \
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

# Debian's own checker: no errors, and the binaries carry the hardening
# (bind-now, fortified calls) it looks for.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps installs it)"
report=$(lintian --display-info --tag-display-limit 0 "$deb" 2>&1 || true)
if grep -q '^E: ' <<< "$report"; then
  fail "lintian reports errors:
$(echo "$report" | grep '^E: ')"
fi
# Nothing about the completions or the manual page either, warnings included.
if grep -E '^[EW]: ' <<< "$report" | grep -iE 'completion|manpage|man1' >/dev/null; then
  fail "lintian reports on the completions or the manual page:
$(echo "$report" | grep -E '^[EW]: ' | grep -iE 'completion|manpage|man1')"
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
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -q qvr >/dev/null
  [ ! -e /usr/bin/qvr-cli ] && [ ! -e /usr/lib/qvr ] || fail "package not removed cleanly"
fi
echo "package test passed"
