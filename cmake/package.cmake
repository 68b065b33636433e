# `make package`: a .deb that Debian's own checks (lintian --pedantic) pass. Its Depends are
# worked out by dpkg-shlibdeps; the package stage (package_stage.cmake) strips the programs as
# Debian does, compresses the man pages and adds the changelog.
set(SUITE_MAINTAINER "quendal suite authors <quendal-suite@example.org>" CACHE STRING
    "The package's Maintainer field: Name <address>")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/quendal-suite)

# The changelog carries the package's own version; its date is the commit's, so two builds of
# one commit make the same package.
set(_changelog_date "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%aD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _changelog_date
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT _changelog_date)
  execute_process(COMMAND date -R OUTPUT_VARIABLE _changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(SUITE_CHANGELOG_DATE ${_changelog_date})
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quendal-suite)
set(CPACK_PACKAGE_VERSION ${SUITE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${SUITE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SUITE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GPS receiver handheld terminal and handheld file transfer utility")
set(CPACK_PACKAGE_DESCRIPTION
  "quendal is the terminal of a handheld that drives a GPS receiver over a
serial cable. Its 240 x 64 display is shown in a desktop window, with the
handheld's speaker through the host's audio, or in a text terminal.
ostrxfr moves files to and from the handheld over a serial cable. Both run
on a serial device, a pty or a built-in simulator. The simulators
receiver-sim and olnk-emu and the cable model line-sim come with them, and
so do a sample drive C: and a sample handheld.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
# The window and the host's sound load SDL2 when first asked for, so it is not found as a
# linked library; without it both programs still run in the terminal.
# ostrxfr --mount needs fusermount3 (fuse3) to mount as a user; libfuse3 only suggests it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0, fuse3")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Stripped in the package stage, with the sections Debian leaves out.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_stage.cmake)
# The package stage reads these from CPack's configuration.
set(CPACK_SUITE_STRIP ${CMAKE_STRIP})
set(CPACK_SUITE_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
set(CPACK_SUITE_PROGRAMS ${SUITE_PROGRAMS})
include(CPack)
