# The KDE part of tests/linux/run, sourced by it once fenwix-preview is
# installed: the fenwix-kde-thumbnailer package (name, dependency, contents,
# lintian), installed with apt-get; thumbnails through KIO's own preview job
# and the thumbnail: worker of kio-extras, compared pixel for pixel with
# fenwix-preview --thumbnail; Dolphin's window under Xvfb, once; removal.
# Uses run's record, check, helper, quietly, apt, $build, $scratch, $root.
kde_package=fenwix-kde-thumbnailer
kde_debs=("$build"/"$kde_package"_*.deb)
kde_deb=""
if [ -f "${kde_debs[0]}" ] && [ ${#kde_debs[@]} -eq 1 ]; then
  kde_deb=${kde_debs[0]}
  record "PASS cpack wrote $(basename "$kde_deb") beside the first package"
else
  record "FAIL cpack wrote one $kde_package package: ${kde_debs[*]}"
fi
kde_plugin=/usr/lib/x86_64-linux-gnu/qt5/plugins/kf5/thumbcreator/fenwixthumbnail.so
kde_installed() { dpkg-query -W -f='${Status}' "$kde_package" 2>/dev/null | grep -q 'install ok installed'; }

if [ -n "$kde_deb" ]; then
  kde_version=$(dpkg-deb -f "$kde_deb" Version)
  if [ "$(basename "$kde_deb")" = "${kde_package}_${kde_version}_amd64.deb" ] && [ "$kde_version" = "$version" ]; then
    record "PASS named ${kde_package}_<version>_amd64.deb, the first package's version"
  else
    record "FAIL named ${kde_package}_<version>_amd64.deb: $(basename "$kde_deb") ($kde_version)"
  fi
  kde_depends=$(dpkg-deb -f "$kde_deb" Depends)
  # The MIME types come from the first package; the KDE libraries from the binary.
  if [[ "$kde_depends" == *"fenwix-preview (>= $version)"* ]] && [[ "$kde_depends" == *libkf5kiogui5* ]] &&
     [[ "$kde_depends" == *libqt5gui5* ]] && [[ "$kde_depends" =~ libc6\ \(\>=\ [0-9] ]]; then
    record "PASS $kde_package depends on fenwix-preview and the libraries it links: $kde_depends"
  else
    record "FAIL $kde_package depends on fenwix-preview and the libraries it links: $kde_depends"
  fi
  kde_listing=$(dpkg-deb -c "$kde_deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $1, $2, $6}' | sort)
  kde_expected=$(sort <<EOF2
-rw-r--r-- root/root $kde_plugin
-rw-r--r-- root/root /usr/share/doc/$kde_package/changelog.gz
-rw-r--r-- root/root /usr/share/doc/$kde_package/copyright
EOF2
)
  if [ "$kde_listing" = "$kde_expected" ]; then
    record "PASS $kde_package contents: the plugin, its copyright file and changelog"
  else
    record "FAIL $kde_package contents: $(diff <(echo "$kde_expected") <(echo "$kde_listing") | grep '^[<>]' | tr '\n' ' ')"
  fi
  kde_lintian=0
  lintian --pedantic -I --fail-on error "$kde_deb" >"$scratch/lintian-kde.log" 2>&1 || kde_lintian=$?
  kde_warnings=$(grep '^W:' "$scratch/lintian-kde.log" | sed 's/^W: [^:]*: //' | tr '\n' ';' || true)
  if [ "$kde_lintian" -eq 0 ]; then
    record "PASS lintian reports no error for $kde_package${kde_warnings:+ (warnings: $kde_warnings)}"
  else
    record "FAIL lintian on $kde_package (status $kde_lintian): $(grep '^E:' "$scratch/lintian-kde.log" | tr '\n' ';')"
  fi

  check "apt-get install ./$(basename "$kde_deb")" apt install "$kde_deb"
  check "dpkg knows $kde_package as installed" kde_installed
  check "the plugin is where KIO looks for thumbnail plugins" test -f "$kde_plugin"
  kde_files=$(dpkg-query -L "$kde_package" 2>/dev/null | while read -r path; do [ -d "$path" ] || echo "$path"; done)
fi

# Real designs, one of every converter family, each the first of the corpus
# that fenwix-preview draws a thumbnail of; the sample with its colour file; a broken one.
kde_families="10o bro dat,dsb,t03,uxy dst,exy,t01,tap dsz,fxy,t04,t05 emd,jef,sew exp,stx hus,vip ksm pcm pcs
              pec,pes,phc shv xxx"
kde_dir="$scratch/kde"
mkdir -p "$kde_dir/designs" "$kde_dir/references"
cp "$root/samples/heart.exp" "$root/samples/heart.txt" "$kde_dir/designs/"
if [ -n "${FENWIX_CORPUS:-}" ]; then
  for family in $kde_families; do
    names=()
    for extension in ${family//,/ }; do names+=(-o -iname "*.$extension"); done
    found=""
    while IFS= read -r candidate; do
      if fenwix-preview --thumbnail 64 --no-png "$candidate" >/dev/null 2>&1; then found=$candidate; break; fi
    done < <(find "$FENWIX_CORPUS" -type f \( "${names[@]:1}" \) | sort | head -n 30)
    if [ -z "$found" ]; then
      record "FAIL the corpus has a design of the family ${family//,/ } that fenwix-preview shows"
      continue
    fi
    name=$(basename "$found")
    cp "$found" "$kde_dir/designs/${family%%,*}-${name//[^A-Za-z0-9._-]/_}"
  done
fi
printf 'Thread order for the spring run\nneedle 1: red\n' >"$kde_dir/broken.pes"
kde_designs=()
for design in "$kde_dir"/designs/*; do
  [[ "$design" == *.txt ]] || kde_designs+=("$design")
done

say "building the KIO client (Qt, KIO) and asking KIO for ${#kde_designs[@]} designs"
if [ -n "$kde_deb" ] && quietly cmake -S "$root/tests/linux/kde" -B "$build/kio-preview" -DCMAKE_BUILD_TYPE=Release &&
   quietly cmake --build "$build/kio-preview" -j"$jobs"; then
  for size in 128 256; do
    mkdir -p "$kde_dir/references/$size"
    for design in "${kde_designs[@]}"; do
      fenwix-preview --thumbnail "$size" -o "$kde_dir/references/$size/$(basename "$design").png" "$design" \
        >>"$scratch/commands.log" 2>&1 || true
    done
    # A fresh cache each time, so that the worker draws every picture.
    helper env QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME="$kde_dir/cache-$size" \
      XDG_CONFIG_HOME="$kde_dir/config" \
      dbus-run-session -- "$build/kio-preview/kio-preview" "$size" "$kde_dir/references/$size" \
      "${kde_designs[@]}" --broken "$kde_dir/broken.pes"
  done
else
  record "FAIL the KIO client was built"
fi

# Dolphin itself, once: the samples folder in icon view with previews. A
# fresh home, so that nothing of this machine's settings applies, and, when
# this runs as root, an unprivileged user, as people run it (as root Dolphin
# covers the view with a warning).
say "Dolphin under Xvfb, the samples folder in icon view"
dolphin_dir="$kde_dir/dolphin"
dolphin_home="$dolphin_dir/home"
mkdir -p "$dolphin_home/.config" "$dolphin_home/run"
cp -r "$root/samples" "$dolphin_dir/samples"
# Dolphin's defaults (icon view, previews shown), zoomed to 128-pixel previews.
printf '[IconsMode]\nPreviewSize=128\n' >"$dolphin_home/.config/dolphinrc"
cat >"$dolphin_dir/dolphin.sh" <<EOF2
#!/bin/sh
# Inside xvfb-run and dbus-run-session: Dolphin, then its window once the
# three sample thumbnails are cached and painted.
dolphin -qwindowgeometry 900x520+0+0 "$dolphin_dir/samples" >/dev/null 2>&1 &
dolphin_pid=\$!
for _ in \$(seq 1 60); do
  [ "\$(find "$dolphin_home/cache/thumbnails" -name '*.png' 2>/dev/null | wc -l)" -ge 3 ] && break
  sleep 0.5
done
sleep 2
import -window root -crop 900x520+0+0 "$dolphin_home/dolphin.png"
kill \$dolphin_pid
wait \$dolphin_pid 2>/dev/null
EOF2
chmod 755 "$dolphin_dir/dolphin.sh"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod go+x "$scratch" "$kde_dir"
  chown -R nobody:nogroup "$dolphin_home" "$dolphin_dir/samples"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod 700 "$dolphin_home/run"
timeout 120 "${as_user[@]}" env HOME="$dolphin_home" XDG_CONFIG_HOME="$dolphin_home/.config" \
  XDG_DATA_HOME="$dolphin_home/.local/share" XDG_CACHE_HOME="$dolphin_home/cache" XDG_RUNTIME_DIR="$dolphin_home/run" \
  xvfb-run -a -s "-screen 0 960x560x24" dbus-run-session -- "$dolphin_dir/dolphin.sh" >>"$scratch/commands.log" 2>&1 || true
shot="$build/artefacts/dolphin.png"
mkdir -p "$build/artefacts"
rm -f "$shot"
cp "$dolphin_home/dolphin.png" "$shot" 2>/dev/null || true
cached=$(find "$dolphin_home/cache/thumbnails" -name '*.png' 2>/dev/null | wc -l)
if [ -f "$shot" ] && [ "$cached" -ge 3 ]; then
  record "PASS Dolphin showed the samples folder with $cached thumbnails; screenshot kept in $shot"
else
  record "FAIL Dolphin showed the samples folder with thumbnails (cached: $cached, screenshot: $([ -f "$shot" ] && echo yes || echo no))"
fi

if [ -n "$kde_deb" ]; then
  check "apt-get remove $kde_package" apt remove "$kde_package"
  check "dpkg no longer has $kde_package" bash -c "! dpkg-query -W $kde_package"
  kde_left=$(for path in $kde_files; do [ -e "$path" ] && echo "$path"; done || true)
  if [ -n "$kde_files" ] && [ -z "$kde_left" ] && [ ! -e "$kde_plugin" ]; then
    record "PASS no file of $kde_package is left, the plugin included ($(wc -w <<<"$kde_files") files)"
  else
    record "FAIL files of $kde_package left after removal: ${kde_left:-the list of files was empty}"
  fi
  check "fenwix-preview stays installed" installed
fi
