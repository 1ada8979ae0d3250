#!/usr/bin/env bash
# Checks that Quorvane installs like a desktop application: the launcher entry
# and AppStream data validate, `cmake --install` lays the files out under a
# prefix, and the Debian package from CPack carries exactly the programs and
# their data with dependencies on the libraries they link. Needs a finished
# build (scripts/build.sh). Ends with "N passed, N failed"; exits non-zero when
# any check failed.
set -uo pipefail
exec </dev/null
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
passed=0 failed=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check() {  # check DESCRIPTION COMMAND...: one counted check
  local what=$1; shift
  if "$@"; then
    passed=$((passed + 1)); echo "ok   $what"
  else
    failed=$((failed + 1)); echo "FAIL $what"
  fi
}

app_id=$(sed -nE 's/.*kAppId = "([^"]+)".*/\1/p' core/run/version.hpp)
version=$(sed -nE 's/^project\(quorvane VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
sizes=(16 24 32 48 64 128 256 512)
desktop=data/$app_id.desktop
metainfo=data/$app_id.metainfo.xml

# A desktop entry key's value (the unlocalised one).
entry() { sed -nE "s/^$2=(.*)/\1/p" "$1" | head -1; }

# Width and height of a PNG from its header, as "WxH".
png_size() {
  [[ $(head -c 8 "$1" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || return 1
  local w h
  w=$(od -An -tu4 --endian=big -j16 -N4 "$1" | tr -d ' ')
  h=$(od -An -tu4 --endian=big -j20 -N4 "$1" | tr -d ' ')
  echo "${w}x$h"
}

is_elf() { [[ $(head -c 4 "$1" | od -An -tx1 | tr -d ' \n') == 7f454c46 ]]; }

# --- The data files ---------------------------------------------------------

desktop_validates() {
  local out
  out=$(desktop-file-validate "$desktop" 2>&1) || { echo "$out"; return 1; }
  [[ -n $out ]] && echo "$out"
  ! grep -qE '(error|warning):' <<<"$out"
}
check "desktop-file-validate accepts $desktop without errors or warnings" desktop_validates

metainfo_validates() {
  local out
  out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || { echo "$out"; return 1; }
  grep -qE '^[EW]:' <<<"$out" && { echo "$out"; return 1; }
  return 0
}
check "appstreamcli validate accepts $metainfo without errors or warnings" metainfo_validates

# The window's WM_CLASS comes from g_set_prgname(kAppId): name "$app_id",
# class the same with a capital first letter.
desktop_keys() {
  local ok=0 key want got
  for pair in "Name=Quorvane" "Exec=quorvane %U" "Icon=$app_id" "StartupWMClass=$app_id" \
              "Terminal=false" "StartupNotify=true" "Categories=Office;TextEditor;"; do
    key=${pair%%=*} want=${pair#*=} got=$(entry "$desktop" "$key")
    [[ $got == "$want" ]] || { echo "  $key is '$got', expected '$want'"; ok=1; }
  done
  return $ok
}
check "the desktop entry launches quorvane with the app's icon and window class" desktop_keys

# Only what Quorvane opens as a note. Claimed folders make it the folder
# handler where no file manager is the default, so "Show in Files" and every
# other program's "open this folder" land in Quorvane; claimed plain text
# makes any .txt anywhere open in it, where it can only be shown read-only.
desktop_types() {
  local types ok=0
  types=";$(entry "$desktop" MimeType)"
  [[ $types == *";text/markdown;"* ]] || { echo "  MimeType lacks text/markdown"; ok=1; }
  for type in inode/directory text/plain; do
    [[ $types == *";$type;"* ]] && { echo "  MimeType claims $type"; ok=1; }
  done
  return $ok
}
check "the desktop entry claims text/markdown, and neither folders nor plain text" desktop_types

metainfo_matches() {
  local ok=0 name
  grep -q "<id>$app_id</id>" "$metainfo" || { echo "  id is not $app_id"; ok=1; }
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    { echo "  launchable is not $app_id.desktop"; ok=1; }
  grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" ||
    { echo "  no release $version with a date"; ok=1; }
  grep -q "kVersion = \"$version\"" core/run/version.hpp ||
    { echo "  core/run/version.hpp does not say $version"; ok=1; }
  local shots
  shots=$(grep -oE 'https://[^<]*/screenshots/[^<]+\.png' "$metainfo")
  [[ -n $shots ]] || { echo "  no screenshots"; ok=1; }
  for url in $shots; do
    name=${url##*/}
    [[ $(png_size "data/screenshots/$name" 2>/dev/null) =~ ^[0-9]+x[0-9]+$ ]] ||
      { echo "  data/screenshots/$name is missing or not a PNG"; ok=1; }
  done
  return $ok
}
check "the metainfo names the app, its desktop entry, release $version and screenshots in data/" metainfo_matches

# --- cmake --install ----------------------------------------------------------

prefix=$scratch/prefix
expected_files() {  # the whole install tree, relative to the prefix
  echo bin/quorvane
  echo bin/quorvane-cli
  echo "share/applications/$app_id.desktop"
  echo "share/metainfo/$app_id.metainfo.xml"
  for s in "${sizes[@]}"; do echo "share/icons/hicolor/${s}x$s/apps/$app_id.png"; done
  echo "share/icons/hicolor/scalable/apps/$app_id.svg"
}

installs() { cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; return 1; }; }
check "cmake --install $build --prefix <scratch> succeeds" installs

install_tree() {
  local got want
  got=$(cd "$prefix" 2>/dev/null && find . -type f -o -type l | sed 's#^\./##' | sort)
  want=$(expected_files | sort)
  [[ $got == "$want" ]] || { diff <(echo "$want") <(echo "$got") | sed 's/^/  /'; return 1; }
}
check "the prefix holds the two programs, the desktop entry, metainfo and icons, nothing else" install_tree

installed_version() {
  local got
  got=$("$prefix/bin/quorvane" --version 2>&1)
  [[ $got == "$version" ]] || { echo "  quorvane --version said '$got'"; return 1; }
  got=$("$prefix/bin/quorvane-cli" --version 2>&1)
  [[ $got == "$version" ]] || { echo "  quorvane-cli --version said '$got'"; return 1; }
}
check "the installed quorvane and quorvane-cli print version $version" installed_version

# --- The Debian package ------------------------------------------------------

arch=$(dpkg --print-architecture)
deb=$scratch/pkg/quorvane_${version}_$arch.deb
root=$scratch/root

packs() {
  (cd "$build" && cpack -G DEB -B "$scratch/pkg") >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; return 1; }
  [[ -f $deb ]] || { echo "  no $deb; cpack wrote:"; ls "$scratch/pkg"; return 1; }
  dpkg-deb -c "$deb" >"$scratch/listing" && mkdir -p "$root" && dpkg -x "$deb" "$root"
}
check "cpack builds $(basename "$deb") and dpkg-deb lists and extracts it" packs

deb_listing() {
  local missing=0 path
  for path in $(expected_files); do
    grep -qE " \./usr/$path\$" "$scratch/listing" || { echo "  not listed: ./usr/$path"; missing=1; }
  done
  return $missing
}
check "dpkg-deb -c lists every installed file under /usr" deb_listing

deb_programs() {
  local ok=0 f
  for f in quorvane quorvane-cli; do
    [[ -f $root/usr/bin/$f && -x $root/usr/bin/$f ]] || { echo "  usr/bin/$f is not an executable file"; ok=1; }
  done
  [[ $("$root/usr/bin/quorvane" --version 2>&1) == "$version" ]] || { echo "  the packaged quorvane does not run"; ok=1; }
  return $ok
}
check "usr/bin/quorvane and usr/bin/quorvane-cli are executable and run" deb_programs

only_the_programs() {
  local ok=0 f
  while IFS= read -r -d '' f; do
    case ${f#"$root"/} in
      usr/bin/quorvane | usr/bin/quorvane-cli) ;;
      *) if is_elf "$f" || [[ -x $f ]]; then echo "  unexpected program ${f#"$root"/}"; ok=1; fi ;;
    esac
  done < <(find "$root" -type f -print0)
  ls "$root/usr/bin" | grep -vxE 'quorvane|quorvane-cli' | sed 's/^/  unexpected in usr\/bin: /' | grep . && ok=1
  return $ok
}
check "the package carries no test, benchmark, fuzz or other programs" only_the_programs

# Starts the packaged program on a virtual display and reads its window's
# WM_CLASS, which the desktop entry's StartupWMClass has to name (as instance
# or class) for docks and window lists to tie the window to the launcher.
# The limits only bound a hang: a loaded machine may take minutes to show the
# window, and the check goes on the moment it appears.
window_class() {
  local home=$scratch/home
  mkdir -p "$home"
  cat >"$scratch/window_class.sh" <<'SCRIPT'
#!/usr/bin/env bash
# $1: the program, $2: its log, $3: how long it may take at most (seconds).
# Prints the WM_CLASS of its first real window as soon as one is mapped.
"$1" >"$2" 2>&1 &
app=$!
id=
deadline=$((SECONDS + $3))
while ((SECONDS < deadline)); do
  id=$(xwininfo -root -tree | grep -E '\("[^"]*" "[^"]*"\)' | grep -vE ' 10x10\+' | awk '{print $1; exit}')
  [[ -n $id ]] || ! kill -0 "$app" 2>/dev/null && break
  sleep 0.2
done
[[ -n $id ]] && xprop -id "$id" WM_CLASS
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
true
SCRIPT
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    timeout 600 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
    bash "$scratch/window_class.sh" "$root/usr/bin/quorvane" "$scratch/window.log" 540 2>/dev/null |
    sed -nE 's/^WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"$/\1 \2/p'
}

startup_wm_class() {
  local wanted instance class
  wanted=$(entry "$root/usr/share/applications/$app_id.desktop" StartupWMClass)
  read -r instance class < <(window_class)
  echo "  the window's WM_CLASS: instance '${instance:-}', class '${class:-}'"
  [[ -n ${instance:-} ]] || { echo "  no window appeared:"; sed 's/^/    /' "$scratch/window.log" 2>/dev/null | tail -5; return 1; }
  [[ $wanted == "$instance" || $wanted == "$class" ]] || { echo "  StartupWMClass is '$wanted'"; return 1; }
}
check "the packaged quorvane opens a window whose WM_CLASS the desktop entry names" startup_wm_class

icon_resolves() {
  local ok=0 icon file s
  local entry_file=$root/usr/share/applications/$app_id.desktop
  icon=$(entry "$entry_file" Icon)
  [[ -n $icon ]] || { echo "  the packaged desktop entry has no Icon"; return 1; }
  for s in "${sizes[@]}"; do
    file=$root/usr/share/icons/hicolor/${s}x$s/apps/$icon.png
    [[ $(png_size "$file" 2>/dev/null) == "${s}x$s" ]] || { echo "  no ${s}x$s PNG at ${file#"$root"/}"; ok=1; }
  done
  file=$root/usr/share/icons/hicolor/scalable/apps/$icon.svg
  grep -q '<svg ' "$file" 2>/dev/null || { echo "  no SVG at ${file#"$root"/}"; ok=1; }
  return $ok
}
check "the desktop entry's Icon resolves to hicolor PNGs at ${sizes[*]} and an SVG" icon_resolves

exec_resolves() {
  local exec_bin
  exec_bin=$(entry "$root/usr/share/applications/$app_id.desktop" Exec | cut -d' ' -f1)
  [[ -n $exec_bin && -x $root/usr/bin/$exec_bin ]] || { echo "  Exec names '$exec_bin', not in usr/bin"; return 1; }
}
check "the desktop entry's Exec program is in usr/bin" exec_resolves

launchable_resolves() {
  local id
  id=$(sed -nE 's#.*<launchable type="desktop-id">([^<]+)</launchable>.*#\1#p' \
         "$root/usr/share/metainfo/$app_id.metainfo.xml" 2>/dev/null)
  [[ -n $id && -f $root/usr/share/applications/$id ]] || { echo "  launchable '$id' is not in usr/share/applications"; return 1; }
}
check "the metainfo's launchable names the packaged desktop entry" launchable_resolves

control_fields() {
  local ok=0 depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "  Depends: $depends"
  [[ $depends == *libwebkit2gtk-4.1* ]] || { echo "  Depends does not name libwebkit2gtk-4.1"; ok=1; }
  [[ $(dpkg-deb -f "$deb" Package) == quorvane ]] || { echo "  Package is not quorvane"; ok=1; }
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || { echo "  Version is not $version"; ok=1; }
  [[ $(dpkg-deb -f "$deb" Section) == editors ]] || { echo "  Section is not editors"; ok=1; }
  [[ -n $(dpkg-deb -f "$deb" Maintainer) && -n $(dpkg-deb -f "$deb" Description) ]] ||
    { echo "  no Maintainer or Description"; ok=1; }
  return $ok
}
check "the control file names quorvane $version and depends on the linked libraries" control_fields

if [[ -f $deb ]]; then
  echo "package size: $(stat -c %s "$deb") bytes; installed size: $(dpkg-deb -f "$deb" Installed-Size) KiB"
fi
echo "$passed passed, $failed failed"
((failed == 0))
