#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installed programs
# as a user would: through the links on the PATH.
# Usage: test_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAILED: $*" >&2; exit 1; }
export PATH="$prefix/bin:$PATH"

[ -L "$prefix/bin/qvr-cli" ] || fail "qvr-cli is not linked into bin"
[ -L "$prefix/bin/qvr" ] || fail "qvr is not linked into bin"
[ -f "$prefix/lib/qvr/Picture/Pic_001.jpg" ] || fail "object file missing beside the programs"
[ "$(command -v qvr-cli)" = "$prefix/bin/qvr-cli" ] || fail "qvr-cli not found on the PATH"

head -c 300000 /dev/urandom > "$work/plain"
qvr-cli protect --password pw "$work/plain" "$work/box"
qvr-cli unprotect --password pw "$work/box" "$work/back"
cmp "$work/plain" "$work/back" || fail "protect/unprotect round trip"

# The default key is the installed program's own object file.
qvr-cli keylock "$work/plain" "$work/k1"
qvr-cli keylock --key "$prefix/lib/qvr/Picture/Pic_001.jpg" "$work/plain" "$work/k2"
cmp "$work/k1" "$work/k2" || fail "the installed qvr-cli does not use its own object file"
qvr-cli keyunlock "$work/k1" "$work/k3"
cmp "$work/plain" "$work/k3" || fail "keylock/keyunlock round trip"

# The window program finds the object file beside its real binary.
mkdir -p "$work/home"
mkdir -p -m 700 "$work/runtime"
out=$(HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen QVR_REPORT_OBJECT_FILE=1 timeout 60 qvr 2>&1) || fail "qvr did not start: $out"
echo "$out" | grep -qx "object file: $prefix/lib/qvr/Picture/Pic_001.jpg (present)" ||
  fail "qvr does not find its object file: $out"
# The help window's installed guide, found from the installed program.
echo "$out" | grep -qx "help page: $prefix/share/qvr/help/index.html" || fail "qvr does not find its guide: $out"
[ -f "$prefix/share/qvr/help/images/main-window.png" ] || fail "the guide's pictures are not installed"

# --help and --version need no display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb qvr --version) || fail "qvr --version without a display"
[ "$version" = "qvr $(qvr-cli --version | cut -d' ' -f2)" ] || fail "qvr --version says: $version"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb qvr --help | grep -q '^Usage: qvr ' || fail "qvr --help"

# The sealed file's MIME type, by name and by content, and QVR as its
# application, as the desktop's databases give them once rebuilt.
export XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
update-mime-database "$prefix/share/mime"
update-desktop-database "$prefix/share/applications"
qvr-cli seal --kdf interactive --password pw "$work/plain" >/dev/null
cp "$work/plain.qvrs" "$work/renamed.pdf"
for file in "$work/plain.qvrs" "$work/renamed.pdf"; do
  type=$(HOME="$work/home" XDG_CURRENT_DESKTOP= xdg-mime query filetype "$file")
  [ "$type" = application/x-qvr-sealed ] || fail "$file is $type"
done
app=$(HOME="$work/home" XDG_CURRENT_DESKTOP= xdg-mime query default application/x-qvr-sealed)
[ "$app" = io.qvr.QVR.desktop ] || fail "the sealed type opens with '$app'"
for action in "kio/servicemenus/io.qvr.QVR.desktop" "nemo/actions/qvr-lock.nemo_action" "nemo/actions/qvr-unlock.nemo_action"; do
  [ -f "$prefix/share/$action" ] || fail "file-manager action $action missing"
done

desktop-file-validate "$prefix/share/applications/io.qvr.QVR.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/io.qvr.QVR.metainfo.xml" >/dev/null
for size in 16 24 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/io.qvr.QVR.png" ] || fail "icon $size missing"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/io.qvr.QVR.svg" ] || fail "scalable icon missing"
for page in qvr-cli qvr; do
  gzip -t "$prefix/share/man/man1/$page.1.gz" || fail "man page $page"
done
# The completions are where the shells look, and bash takes its own.
bash -c ". '$prefix/share/bash-completion/completions/qvr-cli' && complete -p qvr-cli" >/dev/null ||
  fail "the bash completion does not load"
[ -f "$prefix/share/zsh/vendor-completions/_qvr-cli" ] || fail "zsh completion missing"
[ -f "$prefix/share/fish/vendor_completions.d/qvr-cli.fish" ] || fail "fish completion missing"
echo "install test passed"
