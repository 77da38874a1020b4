# Installation: the programs live in a private program folder together with
# the object file they load at run time (the program folder is the folder of
# the real binary); links on the PATH point to them.
include(GNUInstallDirs)
set(QVR_PROGRAM_DIR "${CMAKE_INSTALL_LIBDIR}/qvr")

install(TARGETS qvr-cli RUNTIME DESTINATION "${QVR_PROGRAM_DIR}")
if(QVR_WITH_GUI)
  install(TARGETS qvr RUNTIME DESTINATION "${QVR_PROGRAM_DIR}")
endif()
install(FILES "${QVR_OBJECT_FILE}" DESTINATION "${QVR_PROGRAM_DIR}/Picture")

foreach(program qvr qvr-cli)
  if(program STREQUAL "qvr" AND NOT QVR_WITH_GUI)
    continue()
  endif()
  install(CODE "
    set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bindir}\")
    file(RELATIVE_PATH target \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
         \"\${CMAKE_INSTALL_PREFIX}/${QVR_PROGRAM_DIR}/${program}\")
    file(CREATE_LINK \"\${target}\" \"\${bindir}/${program}\" SYMBOLIC)
    message(STATUS \"Installing link: \${bindir}/${program} -> \${target}\")")
endforeach()

set(QVR_APP_ID io.qvr.QVR)
install(FILES resources/desktop/${QVR_APP_ID}.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES resources/desktop/${QVR_APP_ID}.metainfo.xml DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES resources/desktop/qvr.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME ${QVR_APP_ID}.svg)
foreach(size 16 24 32 48 64 128 256)
  install(FILES resources/desktop/qvr-${size}.png
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME ${QVR_APP_ID}.png)
endforeach()

# The sealed file's MIME type with its icon. The package's installation runs
# the triggers of shared-mime-info, desktop-file-utils and the icon cache,
# which rebuild their databases from these folders.
install(FILES resources/desktop/${QVR_APP_ID}.mime.xml DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages"
        RENAME ${QVR_APP_ID}.xml)
install(FILES resources/desktop/qvr.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes"
        RENAME application-x-qvr-sealed.svg)
foreach(size 16 24 32 48 64 128 256)
  install(FILES resources/desktop/qvr-${size}.png
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes"
          RENAME application-x-qvr-sealed.png)
endforeach()

# "Lock with QVR" and "Unlock with QVR" in the file managers that read their
# actions from the data folders: Dolphin (service menu) and Nemo.
install(FILES resources/filemanagers/qvr-dolphin.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/kio/servicemenus"
        RENAME ${QVR_APP_ID}.desktop)
install(FILES resources/filemanagers/qvr-lock.nemo_action resources/filemanagers/qvr-unlock.nemo_action
        DESTINATION "${CMAKE_INSTALL_DATADIR}/nemo/actions")

# The user guide, which the help window shows when the help page on the web
# server cannot be reached.
install(DIRECTORY site/QVR/Help/ENU/ DESTINATION "${CMAKE_INSTALL_DATADIR}/qvr/help")
install(FILES resources/debian/lintian-overrides DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME qvr)

# Man pages, compressed as Debian expects.
foreach(page qvr-cli.1 qvr.1)
  set(gz "${CMAKE_BINARY_DIR}/man/${page}.gz")
  add_custom_command(OUTPUT "${gz}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
    COMMAND gzip -9 -n -c "${CMAKE_SOURCE_DIR}/resources/man/${page}" > "${gz}"
    DEPENDS "${CMAKE_SOURCE_DIR}/resources/man/${page}" VERBATIM)
  list(APPEND QVR_MAN_PAGES "${gz}")
endforeach()
add_custom_target(qvr_man ALL DEPENDS ${QVR_MAN_PAGES})
install(FILES ${QVR_MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# Shell completions of qvr-cli, where each shell looks for them.
install(FILES resources/completions/qvr-cli.bash DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
        RENAME qvr-cli)
install(FILES resources/completions/_qvr-cli DESTINATION "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions")
install(FILES resources/completions/qvr-cli.fish DESTINATION "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d")

# The package's copyright file (machine-readable) and its changelog, which
# names the maintainer.
set(QVR_MAINTAINER "QVR developers <maintainers@qvr-project.org>" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")
set(QVR_PACKAGE_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/qvr")
configure_file(resources/debian/changelog.in "${CMAKE_BINARY_DIR}/debian/changelog" @ONLY)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/debian/changelog.gz"
  COMMAND gzip -9 -n -c "${CMAKE_BINARY_DIR}/debian/changelog" > "${CMAKE_BINARY_DIR}/debian/changelog.gz"
  DEPENDS "${CMAKE_BINARY_DIR}/debian/changelog" VERBATIM)
add_custom_target(qvr_changelog ALL DEPENDS "${CMAKE_BINARY_DIR}/debian/changelog.gz")
install(FILES resources/debian/copyright "${CMAKE_BINARY_DIR}/debian/changelog.gz" DESTINATION "${QVR_PACKAGE_DOC_DIR}")

# Debian package: cpack -G DEB in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvr)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${QVR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lock and unlock files with a password or a key file")
set(CPACK_PACKAGE_DESCRIPTION "QVR protects files by locking (encrypting) and unlocking them, in a
two-pane window or with the command-line companion qvr-cli.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Their triggers register the MIME type, the desktop entry's file types and
# the icons; xdg-utils answers for them on the command line.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
