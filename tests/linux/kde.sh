# The KDE part of tests/linux/run, sourced by it once fenwix-preview is
# installed: the fenwix-kde-thumbnailer package (name, dependency, contents,
# lintian), installed with apt-get; thumbnails through KIO's own preview job
# and the thumbnail: worker of kio-extras, compared pixel for pixel with
# fenwix-preview --thumbnail, again after a colour file is added; the facts
# of the corpus through KFileMetaData's extractor collection, compared with
# fenwix-preview --json; Dolphin's window under Xvfb (the samples, a colour
# file added between two looks, the information panel); removal.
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
kde_extractor=/usr/lib/x86_64-linux-gnu/qt5/plugins/kf5/kfilemetadata/fenwixextractor.so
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
     [[ "$kde_depends" == *libqt5gui5* ]] && [[ "$kde_depends" == *libkf5filemetadata3* ]] &&
     [[ "$kde_depends" =~ libc6\ \(\>=\ [0-9] ]]; then
    record "PASS $kde_package depends on fenwix-preview and the libraries it links: $kde_depends"
  else
    record "FAIL $kde_package depends on fenwix-preview and the libraries it links: $kde_depends"
  fi
  kde_listing=$(dpkg-deb -c "$kde_deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $1, $2, $6}' | sort)
  kde_expected=$(sort <<EOF2
-rw-r--r-- root/root $kde_plugin
-rw-r--r-- root/root $kde_extractor
-rw-r--r-- root/root /usr/share/doc/$kde_package/changelog.gz
-rw-r--r-- root/root /usr/share/doc/$kde_package/copyright
EOF2
)
  if [ "$kde_listing" = "$kde_expected" ]; then
    record "PASS $kde_package contents: the two plugins, its copyright file and changelog"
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
  check "the extractor is where KFileMetaData looks for extractors" test -f "$kde_extractor"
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
  # A colour file added beside a design shows at the next look: KIO keeps
  # no copy that would hide it. The same cache folder for both looks.
  recolour="$kde_dir/recolour"
  mkdir -p "$recolour/designs" "$recolour/before" "$recolour/after"
  cp "$root/samples/heart.exp" "$recolour/designs/"
  for look in before after; do
    [ "$look" = after ] && cp "$root/samples/heart.txt" "$recolour/designs/"
    fenwix-preview --thumbnail 128 -o "$recolour/$look/heart.exp.png" "$recolour/designs/heart.exp" \
      >>"$scratch/commands.log" 2>&1 || true
    helper env QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME="$recolour/cache" XDG_CONFIG_HOME="$kde_dir/config" \
      dbus-run-session -- "$build/kio-preview/kio-preview" 128 "$recolour/$look" "$recolour/designs/heart.exp"
  done

  # The facts of every corpus design through KFileMetaData, as Dolphin's
  # information panel asks for them, against fenwix-preview --json.
  facts_designs=("${kde_designs[@]}")
  if [ -n "${FENWIX_CORPUS:-}" ]; then
    facts_names=()
    for extension in 10o bro dat dsb dst dsz emd exp exy fxy hus jef ksm pcm pcs pec pes phc sew shv stx t01 t03 t04 \
                     t05 tap uxy vip xxx; do
      facts_names+=(-o -iname "*.$extension")
    done
    while IFS= read -r design; do facts_designs+=("$design"); done < \
      <(find "$FENWIX_CORPUS" -type f \( "${facts_names[@]:1}" \) | sort)
  fi
  fenwix-preview --json --no-png "${facts_designs[@]}" >"$kde_dir/facts.jsonl" 2>>"$scratch/commands.log" || true
  helper env QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 XDG_CONFIG_HOME="$kde_dir/config" \
    "$build/kio-preview/kde-facts" "$kde_dir/facts.jsonl" "${facts_designs[@]}" --broken "$kde_dir/broken.pes"
else
  record "FAIL the KIO client was built"
fi

# Dolphin itself, under Xvfb: the samples folder in icon view with previews;
# a folder looked at twice, a colour file added in between; the information
# panel of a design. A fresh home, so that nothing of this machine's settings
# applies, and, when this runs as root, an unprivileged user, as people run
# it (as root Dolphin covers the view with a warning).
say "Dolphin under Xvfb: the samples, a colour file added, the information panel"
dolphin_dir="$kde_dir/dolphin"
dolphin_home="$dolphin_dir/home"
mkdir -p "$dolphin_home/.config" "$dolphin_home/run" "$dolphin_dir/shots" "$dolphin_dir/fresh"
cp -r "$root/samples" "$dolphin_dir/samples"
cp "$root/samples/heart.exp" "$dolphin_dir/fresh/"
# Dolphin's defaults (icon view, previews shown), zoomed to 128-pixel previews.
printf '[IconsMode]\nPreviewSize=128\n' >"$dolphin_home/.config/dolphinrc"
cat >"$dolphin_dir/dolphin.sh" <<'EOF2'
#!/bin/sh
# Inside xvfb-run and dbus-run-session: Dolphin showing $1 (a folder, or a
# file it selects), its window once the previews are drawn as $2; with a
# third argument, the information panel (F11) open beside the view.
dolphin -qwindowgeometry 960x640+0+0 ${3:+--select} "$1" >/dev/null 2>&1 &
dolphin_pid=$!
window=$(xdotool search --sync --onlyvisible --class dolphin 2>/dev/null | head -n 1)
sleep 4
if [ -n "${3:-}" ]; then
  # No window manager gives the window the focus: the key goes to it.
  xdotool windowfocus --sync "$window" key F11
  sleep 5
fi
import -window root -crop 960x640+0+0 "$2"
kill $dolphin_pid
wait $dolphin_pid 2>/dev/null
EOF2
chmod 755 "$dolphin_dir/dolphin.sh"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod go+x "$scratch" "$kde_dir"
  chown -R nobody:nogroup "$dolphin_dir"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod 700 "$dolphin_home/run"
in_dolphin() {  # in_dolphin WHAT SHOT [info]: one Dolphin session
  timeout 120 "${as_user[@]}" env HOME="$dolphin_home" XDG_CONFIG_HOME="$dolphin_home/.config" \
    XDG_DATA_HOME="$dolphin_home/.local/share" XDG_CACHE_HOME="$dolphin_home/cache" \
    XDG_RUNTIME_DIR="$dolphin_home/run" LC_ALL=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1024x700x24" dbus-run-session -- "$dolphin_dir/dolphin.sh" "$@" \
    >>"$scratch/commands.log" 2>&1 || true
}
# Reddish pixels in a screenshot: heart.txt's "Rose" and "Blush" as Dolphin
# scales the thumbnail; the design's own blue and green have none.
rose() {
  convert "$1" -fx 'r - g > 0.25 && r - b > 0.1' -format '%[fx:int(mean*w*h)]' info: 2>/dev/null || echo 0
}
artefacts="$build/artefacts"
mkdir -p "$artefacts"
rm -f "$artefacts"/dolphin*.png

in_dolphin "$dolphin_dir/samples" "$dolphin_dir/shots/samples.png"
cp "$dolphin_dir/shots/samples.png" "$artefacts/dolphin.png" 2>/dev/null || true
# flower.dst's blue thread: no icon or part of Dolphin's window has it.
samples_blue=$(convert "$artefacts/dolphin.png" -fx 'b > 0.6 && r < 0.3 && g < 0.3' -format '%[fx:int(mean*w*h)]' info: \
  2>/dev/null || echo 0)
if [ -f "$artefacts/dolphin.png" ] && [ "$samples_blue" -gt 50 ]; then
  record "PASS Dolphin showed the samples folder with thumbnails ($samples_blue pixels of flower.dst's blue); screenshot kept in $artefacts/dolphin.png"
else
  record "FAIL Dolphin showed the samples folder with thumbnails (pixels of flower.dst's blue: ${samples_blue:-none}, screenshot: $([ -f "$artefacts/dolphin.png" ] && echo yes || echo no))"
fi

# The next look at a folder after a colour file is added: the new colours.
in_dolphin "$dolphin_dir/fresh" "$dolphin_dir/shots/before.png"
cp "$root/samples/heart.txt" "$dolphin_dir/fresh/"
[ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$dolphin_dir/fresh/heart.txt"
in_dolphin "$dolphin_dir/fresh" "$dolphin_dir/shots/after.png"
cp "$dolphin_dir/shots/after.png" "$artefacts/dolphin-recoloured.png" 2>/dev/null || true
before_rose=$(rose "$dolphin_dir/shots/before.png")
after_rose=$(rose "$dolphin_dir/shots/after.png")
if [ -f "$dolphin_dir/shots/before.png" ] && [ "$before_rose" -eq 0 ] && [ "$after_rose" -gt 200 ]; then
  record "PASS Dolphin shows heart.exp in heart.txt's colours at the next look after heart.txt is added ($after_rose reddish pixels, none before)"
else
  record "FAIL Dolphin shows heart.exp in heart.txt's colours at the next look after heart.txt is added (reddish pixels before: ${before_rose:-none}, after: ${after_rose:-none})"
fi

# The information panel of a design with its colour file.
in_dolphin "$dolphin_dir/samples/heart.exp" "$dolphin_dir/shots/information.png" info
cp "$dolphin_dir/shots/information.png" "$artefacts/dolphin-information.png" 2>/dev/null || true
if [ -f "$artefacts/dolphin-information.png" ]; then
  record "PASS Dolphin's information panel of heart.exp; screenshot kept in $artefacts/dolphin-information.png"
else
  record "FAIL Dolphin's information panel of heart.exp: no screenshot"
fi

if [ -n "$kde_deb" ]; then
  check "apt-get remove $kde_package" apt remove "$kde_package"
  check "dpkg no longer has $kde_package" bash -c "! dpkg-query -W $kde_package"
  kde_left=$(for path in $kde_files; do [ -e "$path" ] && echo "$path"; done || true)
  if [ -n "$kde_files" ] && [ -z "$kde_left" ] && [ ! -e "$kde_plugin" ] && [ ! -e "$kde_extractor" ]; then
    record "PASS no file of $kde_package is left, the plugins included ($(wc -w <<<"$kde_files") files)"
  else
    record "FAIL files of $kde_package left after removal: ${kde_left:-the list of files was empty}"
  fi
  check "fenwix-preview stays installed" installed
fi
