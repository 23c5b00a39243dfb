#!/usr/bin/env bash
# install_layout_test.sh BUILD_DIR SOURCE_DIR
# Installs the build into a fresh prefix and checks what a packager and a user rely on.
set -uo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_file() { [ -f "$prefix/$1" ] || fail "missing $1"; }
mode_of() { stat -c %a "$prefix/$1" 2>/dev/null; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; exit 1; }

# ---- The layout -------------------------------------------------------------------------
gui=no
[ -x "$build/bin/slabkit" ] && gui=yes
expected=(
  bin/slabkit-cli
  lib/slabkit/libpingrel.so
  lib/slabkit/slabkit-install-udev-rules
  lib/udev/rules.d/51-slabkit-tablets.rules
  share/slabkit/simulator/adb
  share/slabkit/simulator/make-demo-state.sh
  share/polkit-1/actions/org.slabkit.install-udev-rules.policy
  share/man/man1/slabkit.1.gz
  share/man/man1/slabkit-cli.1.gz
)
if [ $gui = yes ]; then
  expected+=(bin/slabkit share/applications/org.slabkit.slabkit.desktop
             share/metainfo/org.slabkit.slabkit.metainfo.xml)
  for size in 16 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/slabkit.png"); done
fi
for file in "${expected[@]}"; do expect_file "$file"; done
# Nothing outside the folders a Debian package uses for each kind of file.
while IFS= read -r file; do
  case $file in
    bin/*|lib/slabkit/*|lib/udev/rules.d/*|share/slabkit/*|share/applications/*|share/metainfo/*|\
    share/icons/hicolor/*|share/polkit-1/actions/*|share/man/man1/*) ;;
    *) fail "unexpected file $file" ;;
  esac
done < <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
for file in bin/slabkit-cli lib/slabkit/slabkit-install-udev-rules share/slabkit/simulator/adb; do
  [ "$(mode_of $file)" = 755 ] || fail "$file has mode $(mode_of $file), not 755"
done
[ "$(mode_of lib/udev/rules.d/51-slabkit-tablets.rules)" = 644 ] || fail "rules file mode"
for page in slabkit slabkit-cli; do
  gzip -dc "$prefix/share/man/man1/$page.1.gz" | grep -q '^\.TH ' || fail "man page $page.1.gz"
done

# ---- Desktop entry and AppStream metadata, checked by the desktop's own tools ----------------
if [ $gui = yes ]; then
  desktop=$prefix/share/applications/org.slabkit.slabkit.desktop
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  grep -qx 'Exec=slabkit %u' "$desktop" || fail "desktop entry Exec"
  grep -qx 'MimeType=x-scheme-handler/slabkit;' "$desktop" || fail "desktop entry MimeType"
  grep -qx 'Icon=slabkit' "$desktop" || fail "desktop entry Icon"
  out=$(appstreamcli validate --no-net "$prefix/share/metainfo/org.slabkit.slabkit.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
fi

# ---- The udev rules installer carries the shipped rules and takes no arguments -------------
rules=$source/resources/Drivers/51-slabkit-tablets.rules
cmp -s "$rules" "$prefix/lib/udev/rules.d/51-slabkit-tablets.rules" || fail "installed rules differ from the shipped file"
python3 - "$prefix/lib/slabkit/slabkit-install-udev-rules" "$rules" <<'PY' || fail "the installer does not carry the rules text"
import sys
sys.exit(0 if open(sys.argv[2], "rb").read() in open(sys.argv[1], "rb").read() else 1)
PY
out=$("$prefix/lib/slabkit/slabkit-install-udev-rules" "$work/evil.rules" 2>&1)
[ $? -eq 2 ] && [ "$out" = "slabkit-install-udev-rules: takes no arguments" ] || fail "installer took an argument: $out"
python3 - "$prefix/share/polkit-1/actions/org.slabkit.install-udev-rules.policy" \
  "$prefix/lib/slabkit/slabkit-install-udev-rules" <<'PY' || fail "polkit policy"
import sys, xml.dom.minidom
doc = xml.dom.minidom.parse(sys.argv[1])
paths = [a.firstChild.data for a in doc.getElementsByTagName("annotate")
         if a.getAttribute("key") == "org.freedesktop.policykit.exec.path"]
sys.exit(0 if paths == [sys.argv[2]] else 1)
PY

# ---- The installed program keeps its files in the XDG folders -------------------------------
home=$work/home
mkdir -p "$home"
snapshot() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | sort); }
before=$(snapshot)
run() { env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" "$@"; }
[ "$(run "$prefix/bin/slabkit-cli" version)" = "Slabkit $(sed -n 's/^project(Slabkit VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")" ] ||
  fail "slabkit-cli version"
run bash "$prefix/share/slabkit/simulator/make-demo-state.sh" "$home/tablet" >/dev/null || fail "demo tablet"
info=$(run "$prefix/bin/slabkit-cli" --simulator "$home/tablet" info 2>&1)
grep -q '^model: 晴川 T9 平板$' <<<"$info" || fail "slabkit-cli info against the simulator: $info"
grep -q '"getprop"' "$home/tablet/adb.log" || fail "the installed simulator's adb was not used"
run "$prefix/bin/slabkit-cli" tasks >/dev/null 2>&1 || fail "slabkit-cli tasks"
[ -f "$home/.local/share/slabkit/download.db" ] || fail "download.db not in \$XDG_DATA_HOME/slabkit"
[ "$(stat -c %a "$home/.local/share/slabkit")" = 700 ] || fail "data folder not private"
services=$(run "$prefix/bin/slabkit-cli" services)
grep -qx '# /etc/slabkit/services.ini.*' <<<"$services" || fail "machine services.ini not read: $services"
grep -qx "# $home/.config/slabkit/services.ini.*" <<<"$services" || fail "user services.ini not read: $services"
if [ $gui = yes ]; then
  out=$(run env XDG_DATA_DIRS="$prefix/share" "$prefix/bin/slabkit" --register-handler 2>&1) ||
    fail "slabkit --register-handler: $out"
  grep -q 'x-scheme-handler/slabkit=org.slabkit.slabkit.desktop' "$home/.config/mimeapps.list" ||
    fail "handler not registered: $out"
fi
[ "$before" = "$(snapshot)" ] || fail "the installed program wrote into its prefix: $(diff <(echo "$before") <(snapshot))"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install layout: all checks passed"
