# The Debian package of what the Linux targets install, with the manual
# page and the documents that go with them. The targets list the programs
# to strip in VELMORA_PACKAGE_PROGRAMS.
# Compressed as Debian keeps them, with no name or time in the gzip header,
# so that the same source gives the same bytes.
set(VELMORA_MAINTAINER "Velmora maintainers <maintainers@users.noreply.c-seed-5343af49.example>"
  CACHE STRING "Who maintains the package: name and address, for the package and its changelog")
set(VELMORA_DEB_VERSION ${PROJECT_VERSION}-1)
configure_file(packaging/debian/changelog.in changelog.Debian @ONLY)
configure_file(packaging/debian/copyright.in copyright @ONLY)
function(velmora_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
velmora_gzip(${PROJECT_SOURCE_DIR}/resources/velmora.6 velmora.6.gz)
velmora_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG changelog.gz)
velmora_gzip(${PROJECT_BINARY_DIR}/changelog.Debian changelog.Debian.gz)
add_custom_target(compressed_documents ALL DEPENDS velmora.6.gz changelog.gz changelog.Debian.gz)

# The manual page in section 6, with the games; the adapter's and the
# Wayland saver's pages are links to the same one.
install(FILES ${PROJECT_BINARY_DIR}/velmora.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
set(pages velmora-hack)
if(TARGET velmora-wayland)
  list(APPEND pages velmora-wayland)
else()
  # The package is of every Linux program: a build without the Wayland one
  # makes none.
  install(CODE "message(FATAL_ERROR \"No Debian package without velmora-wayland, which this build lacks (configure said why)\")"
    COMPONENT debian EXCLUDE_FROM_ALL)
endif()
foreach(page ${pages})
  install(CODE "file(CREATE_LINK velmora.6.gz \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man6/${page}.6.gz\" SYMBOLIC)")
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
# What only the Debian package holds: its own changelog and the reasons for
# the checks that can't apply to it.
install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora
  COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME velmora COMPONENT debian EXCLUDE_FROM_ALL)
# The package's binaries go without the compilers' notes as well, as
# Debian's own strip step leaves them.
install(CODE "
  foreach(program ${VELMORA_PACKAGE_PROGRAMS})
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()" COMPONENT debian EXCLUDE_FROM_ALL)

# The Debian package of the same; its dependencies are read off the binaries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_CONTACT "${VELMORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screensaver of shaded balls that bounce off each other")
# Read when configuring: a change to the text configures again.
file(READ packaging/debian/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/debian/description)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | mate-screensaver, swayidle")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Everything an install gets, and what only the package holds.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};Velmora;Unspecified;/"
  "${PROJECT_BINARY_DIR};Velmora;debian;/")
include(CPack)
