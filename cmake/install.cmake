# SPDX-License-Identifier: MIT
# Installing pexom as a desktop program (`cmake --install`, `make install`), its uninstall, and
# the Debian package (`cpack -G DEB`).
include(GNUInstallDirs)

set(PEXOM_DATA_DIR "${CMAKE_INSTALL_DATADIR}/pexom")
# share/systemd/user is on the user manager's search path for every prefix: ~/.local (through
# XDG_DATA_HOME), /usr/local and /usr (through XDG_DATA_DIRS).
set(PEXOM_USER_UNIT_DIR "${CMAKE_INSTALL_DATADIR}/systemd/user" CACHE STRING
    "Where the systemd user unit is installed, relative to the prefix")
set(PEXOM_APPSTREAM_ID "io.github.pexom.pexom")

# The program finds its help and samples from its own folder, wherever the prefix is.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${PEXOM_DATA_DIR}")
    set(PEXOM_DATA_FROM_BIN "${CMAKE_INSTALL_FULL_DATADIR}/pexom")
else()
    file(RELATIVE_PATH PEXOM_DATA_FROM_BIN "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${PEXOM_DATA_DIR}")
endif()
target_compile_definitions(pexom_core PRIVATE PEXOM_DATA_FROM_BIN="${PEXOM_DATA_FROM_BIN}")

# The samples as installed, also beside the program in the build folder. The settings sample's
# cache folder is the one of `make run`, relative to the source tree: a copy elsewhere would
# name a folder that does not exist, so the installed sample leaves it to the user.
file(GLOB PEXOM_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/examples/*)
set(PEXOM_STAGED_EXAMPLES "${CMAKE_BINARY_DIR}/examples")
file(REMOVE_RECURSE "${PEXOM_STAGED_EXAMPLES}")
foreach(example IN LISTS PEXOM_EXAMPLES)
    get_filename_component(name "${example}" NAME)
    if(name STREQUAL "pexom.ini")
        file(READ "${example}" text)
        string(REGEX REPLACE "\ncachedir=[^\n]*" "" text "${text}")
        file(WRITE "${PEXOM_STAGED_EXAMPLES}/${name}" "${text}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${example}")
    else()
        configure_file("${example}" "${PEXOM_STAGED_EXAMPLES}/${name}" COPYONLY)
    endif()
endforeach()

# Debian's manual pages are compressed, reproducibly (no name, no time in the header); made when
# configuring, so that installing a build of the program alone finds it.
find_program(PEXOM_GZIP gzip REQUIRED)
execute_process(COMMAND ${PEXOM_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/pexom.1
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/pexom.1.gz COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/pexom.1)

install(TARGETS pexom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window is a module the program loads from ../lib/pexom/ beside its own folder.
install(TARGETS pexom_desktop LIBRARY DESTINATION lib/pexom
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY help/ DESTINATION ${PEXOM_DATA_DIR}/help)
install(DIRECTORY ${PEXOM_STAGED_EXAMPLES}/ DESTINATION ${PEXOM_DATA_DIR}/examples)
install(FILES desktop/icons/pexom.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY desktop/icons/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES desktop/${PEXOM_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pexom.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The menu entry and the user unit name the program by its full path (systemd wants one, and
# a prefix such as ~/.local/bin need not be on the menu's PATH), which is known only at install
# time: `cmake --install --prefix` and cpack choose the prefix then.
install(CODE "
    set(program \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pexom\")
    string(MD5 place \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(staged \"${CMAKE_BINARY_DIR}/install-configured/\${place}\")
    set(PEXOM_INSTALLED_PROGRAM \"\${program}\")
    configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/desktop/pexom.desktop.in\" \"\${staged}/pexom.desktop\" @ONLY)
    configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/desktop/pexom.service.in\" \"\${staged}/pexom.service\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
         TYPE FILE FILES \"\${staged}/pexom.desktop\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${PEXOM_USER_UNIT_DIR}\"
         TYPE FILE FILES \"\${staged}/pexom.service\")
")

# `cmake --build build --target uninstall`: the files of the build's last install (cpack's
# included), as its manifest lists them, and the folders that held only them. `make uninstall`
# keeps a list of its own.
add_custom_target(uninstall
                  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
                          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/uninstall.cmake
                  VERBATIM)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pexom)
set(CPACK_PACKAGE_VENDOR "pexom developers")
set(CPACK_PACKAGE_CONTACT "pexom developers <pexom@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "caching and filtering HTTP proxy for one desktop user")
set(CPACK_PACKAGE_DESCRIPTION
    "pexom relays the browsers' requests directly or through an upstream proxy, keeps a disk "
    "cache of the files visited as a browsable mirror and serves it off line, refuses listed "
    "and banner-looking URLs and neutralises pop-up windows, meta refreshes and ActiveX objects "
    "in pages. It runs as a Qt 6 desktop program, on the console, or as a systemd user service.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The dependencies come from the libraries the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The help opens in the user's browser through xdg-open; a cache copy that keeps no type of
# its own is typed from media-types' /etc/mime.types.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, media-types")
set(CPACK_STRIP_FILES ON)
include(CPack)
