# Installation and the Debian package (CPack): the programs, the definition
# files under share/pelix/defs, the GUI's desktop entry and icon, the man
# pages of packaging/man and the READMEs. `cpack` in a plain (not sanitized)
# build tree writes pelix_<version>_amd64.deb; dpkg-shlibdeps fills in the
# shared-library dependencies.
include(GNUInstallDirs)

# Installing (and so cpack) takes what is built rather than building every
# target, tests included: build `programs` first (scripts/build.sh does).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# Every program the package ships and `--target programs` builds. A new one
# is one more name here (its man page goes to packaging/man/<name>.1).
set(PELIX_PROGRAMS
  pelix
  pelix-debctrl
  pelix-format
  q470-sim
)

set(_pelix_built)
foreach(_p ${PELIX_PROGRAMS})
  if(TARGET ${_p})
    list(APPEND _pelix_built ${_p})
  endif()
endforeach()
add_custom_target(programs DEPENDS ${_pelix_built})
install(TARGETS ${_pelix_built} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/defs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pelix/defs)
if(TARGET pelix)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/pelix.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/pelix.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME q470-sim.md)

# Man pages, compressed as Debian keeps them, for the programs being built.
find_program(GZIP_PROGRAM gzip)
file(GLOB _pelix_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/*.1)
set(_pelix_man_gz)
foreach(_page ${_pelix_man_pages})
  get_filename_component(_name ${_page} NAME_WE)
  if(NOT TARGET ${_name} OR NOT GZIP_PROGRAM)
    continue()
  endif()
  set(_gz ${CMAKE_BINARY_DIR}/man/${_name}.1.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${_page} ${CMAKE_BINARY_DIR}/man/${_name}.1
    COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/man/${_name}.1
    DEPENDS ${_page} VERBATIM)
  list(APPEND _pelix_man_gz ${_gz})
endforeach()
if(_pelix_man_gz)
  add_custom_target(man_pages ALL DEPENDS ${_pelix_man_gz})
  add_dependencies(programs man_pages)
  install(FILES ${_pelix_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pelix for Linux")
set(CPACK_PACKAGE_CONTACT "Pelix for Linux maintainers <pelix-maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "field-service tool for Q470 tape libraries")
set(CPACK_PACKAGE_DESCRIPTION
  "Pelix talks to a Q470 modular tape library over its serial debug port: it identifies the library, \
collects node-card logs, drive dumps and shuttle-car logs, shows decoded error logs, loads firmware, \
backs up and restores NVRAM and runs the service procedures. The package holds the GUI (pelix), the \
debug-port service for other programs (pelix-debctrl), the log formatter (pelix-format), a simulated \
library (q470-sim) and definition files for its logs.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
