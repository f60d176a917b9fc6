# Installation (GNU directories) and the Debian package (CPack).
#
#   cmake --install build --prefix /usr/local      the programs and their data
#   cmake --build build --target package           build/orlinde_<version>_amd64.deb
#
# The programs and the files a desktop needs: the desktop entries (the program,
# and its inspect window alone on a file), the JCAMP-DX type, the icon, the
# AppStream metadata, the manual pages (gzip -9n) and the documentation, with
# the copyright and changelog files a Debian package keeps beside it.

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_gen ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_gen})

find_program(ORLINDE_GZIP gzip REQUIRED)
set(_gz_files)
foreach(_src man/orlinde.1 man/orlinde-batch.1 changelog)
  get_filename_component(_name ${_src} NAME)
  set(_out ${_gen}/${_name}.gz)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${ORLINDE_GZIP} -9n -c ${_pkg}/${_src} > ${_out}
    DEPENDS ${_pkg}/${_src}
    COMMENT "Compressing ${_src}")
  list(APPEND _gz_files ${_out})
endforeach()
add_custom_target(orlinde_packaging_files ALL DEPENDS ${_gz_files})

# Files 0644, directories 0755, whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(_data_perms OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(FILES ${_pkg}/org.orlinde.Orlinde.desktop ${_pkg}/org.orlinde.Orlinde.Inspect.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications PERMISSIONS ${_data_perms})
# The JCAMP-DX type the inspect entry opens (shared-mime-info).
install(FILES ${_pkg}/org.orlinde.Orlinde.mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME org.orlinde.Orlinde.xml PERMISSIONS ${_data_perms})
install(FILES ${_pkg}/org.orlinde.Orlinde.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps PERMISSIONS ${_data_perms})
install(FILES ${_pkg}/org.orlinde.Orlinde.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo PERMISSIONS ${_data_perms})
install(FILES ${_gen}/orlinde.1.gz ${_gen}/orlinde-batch.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 PERMISSIONS ${_data_perms})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${_pkg}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR} PERMISSIONS ${_data_perms})
install(FILES ${_gen}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} PERMISSIONS ${_data_perms})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orlinde)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VENDOR "The Orlinde developers")
set(CPACK_PACKAGE_CONTACT "The Orlinde developers <maintainers@users.noreply.c-seed-cf63ce6c.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "NMR free induction decay viewer and converter")
# The extended description; the summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Orlinde opens a text file of free induction decay (FID) values, takes the
dwell time in microseconds and draws the trace with a time axis in
milliseconds and an intensity axis. It saves the values as a two-column
time series (.1r); an inspect window shows the complex points and their
spectrum with line broadening, zero filling and phase correction, and reads
spectrometer data: Bruker and Varian experiment folders, JEOL Delta and
JCAMP-DX files (orlinde --inspect FILE).

The command-line tool orlinde-batch converts many files at once.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, unseen by dpkg-shlibdeps: the plot's fonts, a sans font
# with Latin metrics for the user interface (without it fontconfig may settle
# on the Japanese font for every label), and Qt's platform plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-liberation, fonts-ipafont-gothic, fonts-dejavu-core, qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
include(CPack)
