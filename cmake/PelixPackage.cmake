# Installation and the Debian package (CPack): the programs, the definition
# files under share/pelix/defs, the GUI's desktop entry, icon and AppStream
# metadata, the man pages of packaging/man, pelix-cli's bash completion, the
# READMEs, the copyright file and the changelog. `cpack` in a plain (not sanitized)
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
  pelix-cli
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
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET pelix-cli)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/pelix-cli.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pelix-cli)
endif()

# packaging/changelog (Debian's form) has an entry for every release: its
# latest must be this version, and its date is the release date the AppStream
# metadata gives.
set(_pelix_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_pelix_changelog})
file(STRINGS ${_pelix_changelog} _pelix_entry LIMIT_COUNT 1 REGEX "^pelix \\(")
file(STRINGS ${_pelix_changelog} _pelix_signoff LIMIT_COUNT 1 REGEX "^ -- ")
if(NOT _pelix_entry MATCHES "^pelix \\(([^)]+)\\)" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog: the latest entry is for '${CMAKE_MATCH_1}', the project is \
${PROJECT_VERSION}: add an entry for this version")
endif()
if(NOT _pelix_signoff MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in the latest entry's sign-off line")
endif()
set(_pelix_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _pelix_months ${CMAKE_MATCH_2} _pelix_month)
math(EXPR _pelix_month "${_pelix_month} + 1")
math(EXPR _pelix_day "${CMAKE_MATCH_1}")
foreach(_v _pelix_month _pelix_day)
  if(${_v} LESS 10)
    set(${_v} 0${${_v}})
  endif()
endforeach()
set(PELIX_RELEASE_DATE ${CMAKE_MATCH_3}-${_pelix_month}-${_pelix_day})
if(TARGET pelix)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/org.example.pelix.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/packaging/org.example.pelix.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/org.example.pelix.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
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
# The changelog, compressed: changelog.gz, the name for a package that is
# its own upstream (the version has no Debian revision).
if(GZIP_PROGRAM)
  set(_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${_pelix_changelog} ${CMAKE_BINARY_DIR}/packaging/changelog
    COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/packaging/changelog
    DEPENDS ${_pelix_changelog} VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${_gz})
  add_dependencies(programs changelog)
  install(FILES ${_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Pelix for Linux")
set(CPACK_PACKAGE_CONTACT "Pelix for Linux maintainers <pelix-maintainers@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "field-service tool for Q470 tape libraries")
# The long description as the package shows it: lines under 80 columns, an
# empty line between paragraphs.
set(CPACK_PACKAGE_DESCRIPTION [=[
Pelix talks to a Q470 modular tape library over its serial debug port: it
identifies the library, collects node-card logs, drive dumps and shuttle-car
logs, shows decoded error logs, loads firmware, backs up and restores NVRAM
and runs the service procedures.

The package holds the GUI (pelix), the debug-port service for other programs
(pelix-debctrl), the log formatter (pelix-format), the shell client
(pelix-cli), a simulated library (q470-sim) and definition files for its
logs.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
