# Where things go: the programs in bin/, the sample drive C: and handheld in share/quendal/,
# man pages, bash completion and the docs. The programs find their data as
# <bin>/../share/quendal/, so the build tree gets the same shape through two links.
set(SUITE_PROGRAMS quendal ostrxfr receiver-sim olnk-emu line-sim)

file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/share/quendal)
foreach(sample drive_c handheld)
  if(NOT EXISTS ${PROJECT_BINARY_DIR}/share/quendal/${sample})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/data/${sample} ${PROJECT_BINARY_DIR}/share/quendal/${sample} SYMBOLIC)
  endif()
endforeach()

install(TARGETS ${SUITE_PROGRAMS} RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/drive_c ${PROJECT_SOURCE_DIR}/data/handheld
        DESTINATION share/quendal)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/quendal-core.md
              ${PROJECT_SOURCE_DIR}/docs/quendal-setup.md ${PROJECT_SOURCE_DIR}/docs/design.md
        DESTINATION share/doc/quendal-suite)

# Man pages: one scdoc source each in docs/man/, made with the build; each options section is
# the program's own option table, printed by the program just built.
find_program(SCDOC scdoc)
if(SCDOC)
  set(_pages)
  foreach(program ${SUITE_PROGRAMS})
    set(_src ${PROJECT_SOURCE_DIR}/docs/man/${program}.1.scd)
    set(_page ${PROJECT_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${_page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC} -DEXE=$<TARGET_FILE:${program}> -DIN=${_src} -DOUT=${_page}
              -P ${CMAKE_CURRENT_LIST_DIR}/run_scdoc.cmake
      DEPENDS ${_src} ${program} ${CMAKE_CURRENT_LIST_DIR}/run_scdoc.cmake
      COMMENT "Man page ${program}(1)")
    list(APPEND _pages ${_page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${_pages})
  install(FILES ${_pages} DESTINATION share/man/man1)
else()
  message(WARNING "scdoc not found: no man pages (scripts/install-deps installs it)")
endif()

# bash completion: one script, under each program's name (bash-completion loads by name).
foreach(program ${SUITE_PROGRAMS})
  install(FILES ${PROJECT_SOURCE_DIR}/scripts/completion/quendal-suite.bash
          DESTINATION share/bash-completion/completions RENAME ${program})
endforeach()

# `make package`: a .deb, its Depends worked out by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quendal-suite)
set(CPACK_PACKAGE_VERSION ${SUITE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "quendal suite maintainers <quendal-suite@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GPS receiver handheld terminal and handheld file transfer utility")
set(CPACK_PACKAGE_DESCRIPTION
  "quendal is the terminal of a handheld that drives a GPS receiver over a serial
cable, shown on a 240 x 64 display in a text terminal. ostrxfr moves files to
and from the handheld over a serial cable. Both run on a serial device, a pty
or a built-in simulator. The simulators receiver-sim and olnk-emu and the
cable model line-sim come with them, and so do a sample drive C: and a sample
handheld.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
# The window and the host's sound load SDL2 when first asked for, so it is not found as a
# linked library; without it both programs still run in the terminal.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libsdl2-2.0-0)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
