# Install rules and the Debian package (cpack -G DEB). The program and the tool go to bin/, the shipped
# data set, help pages and media to share/mmpi399/, with the desktop entry, icons, AppStream metainfo,
# manual pages and the Debian copyright and changelog files. The version is project()'s.
include(GNUInstallDirs)

set(MMPI_APP_ID com.example.mmpi399)
# The day of this version's release, for the metainfo, the manual pages and the changelog.
set(MMPI_RELEASE_DATE 2026-12-20)
set(MMPI_PACKAGING ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(MMPI_PACKAGED ${CMAKE_CURRENT_BINARY_DIR}/packaging)

configure_file(${MMPI_PACKAGING}/${MMPI_APP_ID}.metainfo.xml.in ${MMPI_PACKAGED}/${MMPI_APP_ID}.metainfo.xml @ONLY)
execute_process(COMMAND date -u -R -d "${MMPI_RELEASE_DATE} 00:00:00 UTC" OUTPUT_VARIABLE MMPI_CHANGELOG_DATE
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${MMPI_PACKAGING}/changelog.in ${MMPI_PACKAGED}/changelog @ONLY)

# Manual pages and the changelog go compressed, as Debian keeps them; gzip -n keeps the bytes the same
# from build to build.
find_program(MMPI_GZIP gzip REQUIRED)
set(MMPI_COMPRESSED)
foreach(page mmpi.1 mmpi-tool.1)
  configure_file(${MMPI_PACKAGING}/${page}.in ${MMPI_PACKAGED}/${page} @ONLY)
endforeach()
foreach(file mmpi.1 mmpi-tool.1 changelog)
  add_custom_command(OUTPUT ${MMPI_PACKAGED}/${file}.gz
    COMMAND ${MMPI_GZIP} -9nc ${MMPI_PACKAGED}/${file} > ${MMPI_PACKAGED}/${file}.gz
    DEPENDS ${MMPI_PACKAGED}/${file} VERBATIM)
  list(APPEND MMPI_COMPRESSED ${MMPI_PACKAGED}/${file}.gz)
endforeach()
add_custom_target(mmpi_packaging ALL DEPENDS ${MMPI_COMPRESSED})

install(TARGETS mmpi mmpi-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/mmpi399/data PATTERN README.md EXCLUDE)
install(DIRECTORY help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/mmpi399/help)
install(DIRECTORY media/ DESTINATION ${CMAKE_INSTALL_DATADIR}/mmpi399/media)
install(FILES data/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mmpi399 RENAME README.data.md)
install(FILES ${MMPI_PACKAGING}/${MMPI_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${MMPI_PACKAGED}/${MMPI_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${MMPI_PACKAGING}/icons/mmpi399.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${MMPI_PACKAGING}/icons/mmpi399-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME mmpi399.png)
endforeach()
install(FILES ${MMPI_PACKAGED}/mmpi.1.gz ${MMPI_PACKAGED}/mmpi-tool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${MMPI_PACKAGING}/copyright ${MMPI_PACKAGED}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mmpi399)

# The package. Its dependencies are the libraries the binaries link (dpkg-shlibdeps), plus the Qt
# plugins the program loads at run time, which no link shows: the SQLite driver and the platform
# plugins.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mmpi399)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MMPI-399 Counselling Desk developers <contact@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "counselling desk for the 399-item Chinese MMPI")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins")
# fonts-noto-cjk draws (and the PDFs embed) the rare name characters the AR PL faces lack. The last
# two let the item window read aloud; without them its button says why it cannot.
string(JOIN ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-arphic-gkai00mp fonts-arphic-gbsn00lp fonts-noto-cjk
  timgm6mb-soundfont
  gstreamer1.0-plugins-good qt6-translations-l10n qt6-speech-speechd-plugin speech-dispatcher-espeak-ng)
# CPack puts the summary first and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A desktop program for psychological counsellors: it takes a subject's
personal data, presents the 399 yes/no items, counts the 14 raw scales,
converts them to T-scores against the US and the Chinese norms by sex,
checks validity and writes a report with the profile chart and the
code-type analysis. Records are saved, searched, summarised, printed and
exported as CSV, Excel workbooks and SPSS data files. The interface is in
Simplified Chinese. mmpi-tool does the same work in batches.

The package ships a demonstration data set, not the licensed inventory.")
include(CPack)
