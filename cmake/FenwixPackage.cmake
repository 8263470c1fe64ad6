# The Debian packages, made by CPack from the install rules, one package per
# install component:
#   cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DFENWIX_TESTS=OFF
#   cmake --build build/package -j2
#   cd build/package && cpack -G DEB
# writes fenwix-preview_<version>_<arch>.deb (component preview: the programs,
# MIME types, thumbnailer entry) and, where the KDE Frameworks development
# files were found, fenwix-kde-thumbnailer_<version>_<arch>.deb (component
# kde: the KIO thumbnail plugin and the KFileMetaData extractor) and, where
# Qt 6 was found, fenwix-viewer_<version>_<arch>.deb (component viewer: the
# design viewer, its desktop entry, AppStream data and icon). The MIME
# database and the thumbnailer list need no maintainer scripts: dpkg's
# triggers on /usr/share/mime/packages run update-mime-database.
if(WIN32)
  return()
endif()

# The release's version with its build number, as every front end shows it.
# Not a cache default: a cached copy would outlive the next release.
set(FENWIX_PACKAGE_VERSION ${FENWIX_VERSION})
set(FENWIX_PACKAGE_MAINTAINER "Fenwix preview developers <fenwix-preview@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(FENWIX_PACKAGE_DATE "Wed, 16 Dec 2026 12:00:00 +0000"
    CACHE STRING "Date of the package's changelog entry (RFC 5322)")

include(GNUInstallDirs)
# Every package has its copyright file and changelog. A package without a
# Debian revision is native: its changelog is changelog.gz, compressed
# without name or time like the manual page.
function(fenwix_package_docs package component changelog_in)
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${package})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${package})
  install(FILES ${PROJECT_SOURCE_DIR}/data/copyright DESTINATION ${doc_dir} COMPONENT ${component})
  configure_file(${PROJECT_SOURCE_DIR}/data/${changelog_in} ${out}/changelog @ONLY)
  add_custom_command(OUTPUT ${out}/changelog.gz
    COMMAND gzip -9nc ${out}/changelog > ${out}/changelog.gz
    DEPENDS ${out}/changelog
    VERBATIM)
  add_custom_target(${package}-package-changelog ALL DEPENDS ${out}/changelog.gz)
  install(FILES ${out}/changelog.gz DESTINATION ${doc_dir} COMPONENT ${component})
endfunction()
fenwix_package_docs(fenwix-preview preview changelog.in)
if(TARGET fenwixthumbnail)
  fenwix_package_docs(fenwix-kde-thumbnailer kde changelog-kde.in)
endif()
if(TARGET fenwix-viewer)
  fenwix_package_docs(fenwix-viewer viewer changelog-viewer.in)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fenwix-preview)
set(CPACK_PACKAGE_VERSION ${FENWIX_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Each component's package has its own description, summary line first.
# CPack would put a CPACK_PACKAGE_DESCRIPTION_SUMMARY of ours in front of
# every one of them, so none is set.
set(fenwix_preview_summary "preview and thumbnails of machine embroidery designs")
set(CPACK_PACKAGE_DESCRIPTION
    "fenwix-preview shows what an embroidery design file is at a glance: a
picture of its stitches in their thread colours, its size, its stitch count,
its thread changes and colours. It reads 29 machine embroidery formats, among
them .dst, .pes, .pec, .jef, .exp, .vip, .hus and .xxx. fenwix-catalog turns
a whole library of designs into one printable HTML catalogue.

The package also makes designs known to the desktop: one MIME type per
format and a thumbnailer entry, so that file managers using tumbler or
GNOME's thumbnail factory show designs as thumbnails.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# One package per component; an install rule without a component is a
# mistake, and is left out rather than packaged on its own.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL preview)
set(CPACK_DEBIAN_PREVIEW_PACKAGE_NAME fenwix-preview)
set(CPACK_DEBIAN_PREVIEW_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PREVIEW_DESCRIPTION "${fenwix_preview_summary}\n${CPACK_PACKAGE_DESCRIPTION}")
if(TARGET fenwixthumbnail)
  list(APPEND CPACK_COMPONENTS_ALL kde)
  set(CPACK_DEBIAN_KDE_PACKAGE_NAME fenwix-kde-thumbnailer)
  set(CPACK_DEBIAN_KDE_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_KDE_PACKAGE_SECTION kde)
  # The MIME types it thumbnails come with the program's package; the
  # libraries it links are found by dpkg-shlibdeps and added to these.
  set(CPACK_DEBIAN_KDE_PACKAGE_DEPENDS "fenwix-preview (>= ${FENWIX_PACKAGE_VERSION})")
  # The thumbnail: worker of kio-extras loads the thumbnail plugin; the
  # information panel reads facts through baloo_filemetadata_temp_extractor.
  set(CPACK_DEBIAN_KDE_PACKAGE_RECOMMENDS "kio-extras, libkf5baloowidgets-bin")
  set(CPACK_DEBIAN_KDE_DESCRIPTION "thumbnails and facts of machine embroidery designs in Dolphin
fenwix-kde-thumbnailer shows machine embroidery designs as thumbnails in
Dolphin and the other KDE applications that use KIO's previews: the
stitches in their thread colours, on a transparent background, as the
other thumbnailers of fenwix-preview draw them. Dolphin's information
panel shows each design's facts: format, size, stitches, thread changes,
colours and thread names.

It holds a KIO thumbnail plugin and a KFileMetaData extractor for the 29
design formats whose MIME types fenwix-preview installs. Colour files
beside a design give its threads their colours and names.")
endif()
if(TARGET fenwix-viewer)
  list(APPEND CPACK_COMPONENTS_ALL viewer)
  set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME fenwix-viewer)
  set(CPACK_DEBIAN_VIEWER_FILE_NAME DEB-DEFAULT)
  # The design types it opens come with the engine's package; the Qt
  # libraries are found by dpkg-shlibdeps and added to these.
  set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS "fenwix-preview (>= ${FENWIX_PACKAGE_VERSION})")
  set(CPACK_DEBIAN_VIEWER_DESCRIPTION "viewer of machine embroidery designs
fenwix-viewer shows a machine embroidery design as it will be sewn: its
stitches in their thread colours, its size, stitch count and thread
sequence. It zooms about the pointer, shows designs at their real size,
steps through the designs of a folder with Page Up and Page Down, and saves
or copies the picture.

File managers open the 29 design types of fenwix-preview with it.")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FENWIX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Directories 0755 and files 0644 or 0755, whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
