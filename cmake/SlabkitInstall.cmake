# `cmake --install` lays the program out the Debian way (docs/packaging.md):
#
#   bin/                              slabkit, slabkit-cli
#   lib/slabkit/                      libpingrel.so, slabkit-install-udev-rules
#   lib/udev/rules.d/                 51-slabkit-tablets.rules
#   share/slabkit/                    simulator/ (demo tablet), language/ when present
#   share/applications/               org.slabkit.slabkit.desktop (also the slabkit: scheme)
#   share/metainfo/                   org.slabkit.slabkit.metainfo.xml
#   share/icons/hicolor/NxN/apps/     slabkit.png
#   share/polkit-1/actions/           org.slabkit.install-udev-rules.policy
#   share/man/man1/                   the man pages, compressed
#
# The program finds its own files from where its executable is (foundation/folders.h),
# so the same build installs into any prefix. CPack packs the same layout into a .deb
# (scripts/package.sh).

set(SLABKIT_LIBRARY_DESTINATION lib/slabkit)
set(SLABKIT_SHARE_DESTINATION share/slabkit)

install(TARGETS slabkit-cli RUNTIME DESTINATION bin)
install(TARGETS pingrel LIBRARY DESTINATION ${SLABKIT_LIBRARY_DESTINATION})
install(TARGETS slabkit-install-udev-rules RUNTIME DESTINATION ${SLABKIT_LIBRARY_DESTINATION})
install(FILES ${SLABKIT_UDEV_RULES} DESTINATION lib/udev/rules.d)

# The demo tablet: the simulator's fake adb and the script that writes a demo state.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/simulator/adb.py
  DESTINATION ${SLABKIT_SHARE_DESTINATION}/simulator RENAME adb)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/simulator/make-demo-state.sh
  DESTINATION ${SLABKIT_SHARE_DESTINATION}/simulator)
if(EXISTS ${CMAKE_SOURCE_DIR}/resources/language)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/language/ DESTINATION ${SLABKIT_SHARE_DESTINATION}/language)
endif()

if(TARGET slabkit)
  install(TARGETS slabkit RUNTIME DESTINATION bin)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/org.slabkit.slabkit.desktop DESTINATION share/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/org.slabkit.slabkit.metainfo.xml DESTINATION share/metainfo)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/icons/hicolor DESTINATION share/icons)
endif()

# The polkit action names the installer's absolute path, known only at install time
# (`cmake --install --prefix` and CPack choose the prefix then).
install(CODE "
  set(policy \"${CMAKE_BINARY_DIR}/install/org.slabkit.install-udev-rules.policy\")
  set(SLABKIT_UDEV_INSTALLER \"\${CMAKE_INSTALL_PREFIX}/${SLABKIT_LIBRARY_DESTINATION}/slabkit-install-udev-rules\")
  configure_file(\"${CMAKE_SOURCE_DIR}/resources/desktop/org.slabkit.install-udev-rules.policy.in\" \"\${policy}\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/polkit-1/actions\" TYPE FILE FILES \"\${policy}\")
")

# Man pages: every docs/man/*.1, plus any page another part of the build generates and
# names in the global property SLABKIT_MAN_PAGES (its full path; the command that
# writes it must be part of the build). Each is installed gzip-compressed.
file(GLOB man_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
get_property(generated_man_pages GLOBAL PROPERTY SLABKIT_MAN_PAGES)
set(man_outputs "")
foreach(page IN LISTS man_sources generated_man_pages)
  get_filename_component(name ${page} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${page} ${compressed}
    DEPENDS ${page}
    VERBATIM)
  list(APPEND man_outputs ${compressed})
endforeach()
add_custom_target(slabkit_man_pages ALL DEPENDS ${man_outputs})
if(TARGET slabkit_man_sources)
  add_dependencies(slabkit_man_pages slabkit_man_sources)  # the pages shell/ generates
endif()
install(FILES ${man_outputs} DESTINATION share/man/man1)

# ---- The Debian package -----------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME slabkit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Slabkit)
set(CPACK_PACKAGE_CONTACT "Slabkit team <team@slabkit.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop tool for RK29-family Android tablets")
set(CPACK_PACKAGE_DESCRIPTION
  "Slabkit tells whether an RK29-family tablet is attached in Android (through adb) or in
its flash loader (over USB), shows its model and versions, flashes firmware packages,
installs and backs up apps, manages the tablet's files and downloads firmware.
It comes with slabkit-cli for scripted use and a simulated demo tablet.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries actually linked decide most dependencies (dpkg-shlibdeps);
# the rest are programs and data the program starts or shows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adb, pkexec, polkitd, fonts-wqy-microhei, qt6-qpa-plugins")
# The demo tablet's fake adb is a Python script; links and the handler registration
# use xdg-open and xdg-mime.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/scripts/debian/postinst ${CMAKE_SOURCE_DIR}/scripts/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
