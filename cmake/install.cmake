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
              ${PROJECT_SOURCE_DIR}/docs/ostrxfr.md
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

# `make install` and `make package` take what is built and build nothing more: `make` builds
# the programs and man pages first, and never the tests for an install.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
