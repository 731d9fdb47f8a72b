# The Windows target: velmora.scr, the shell on the system's own Win32, one
# static program that imports only Windows' own DLLs, with its resources;
# its installer, and the release zip.
enable_language(RC)

add_executable(velmora WIN32
  ${VELMORA_SHELL_SOURCES}
  shell/winmain.cpp
  windows/host.cpp
  resources/velmora.rc
)
set_target_properties(velmora PROPERTIES SUFFIX .scr)
# The resource script takes these in; a change to them builds it again.
set_source_files_properties(resources/velmora.rc PROPERTIES OBJECT_DEPENDS
  "${PROJECT_SOURCE_DIR}/resources/velmora.ico;${PROJECT_SOURCE_DIR}/resources/velmora.manifest")
target_link_libraries(velmora PRIVATE velmora_core)
# The resource script names its icon by its file name alone.
target_include_directories(velmora PRIVATE ${PROJECT_SOURCE_DIR}/resources)
target_link_options(velmora PRIVATE -static -s)
velmora_target_options(velmora)

# The tests' Windows-side helper: the screensaver host's part under Wine.
add_executable(velmora-test-host tests/windows/host.cpp)
target_link_libraries(velmora-test-host PRIVATE gdi32)
target_link_options(velmora-test-host PRIVATE -static)
velmora_target_options(velmora-test-host)

# The texts that go with it, with Windows' line endings.
set(VELMORA_RELEASE_DIR ${PROJECT_BINARY_DIR}/release)
foreach(text LICENSE windows/README.txt)
  file(READ ${text} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  get_filename_component(name ${text} NAME)
  file(WRITE ${VELMORA_RELEASE_DIR}/${name} "${content}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${text})
endforeach()

# The installer, velmora-VERSION-windows-x64-setup.exe: a 64-bit NSIS
# program, made again whenever the saver or its script changes.
set(VELMORA_SETUP ${PROJECT_BINARY_DIR}/velmora-${PROJECT_VERSION}-windows-x64-setup.exe)
add_custom_command(OUTPUT ${VELMORA_SETUP}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSCR=$<TARGET_FILE:velmora>
    -DRELEASE_DIR=${VELMORA_RELEASE_DIR} -DVERSION=${PROJECT_VERSION} -DOUTFILE=${VELMORA_SETUP}
    -P ${PROJECT_SOURCE_DIR}/windows/make_installer.cmake
  DEPENDS velmora windows/installer.nsi windows/make_installer.cmake resources/velmora.ico
    ${VELMORA_RELEASE_DIR}/LICENSE ${VELMORA_RELEASE_DIR}/README.txt
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${VELMORA_SETUP})

# The release zip: velmora-VERSION-windows-x64.zip with the saver, its
# licence and a short text, made by cpack in this build directory.
install(TARGETS velmora RUNTIME DESTINATION .)
install(FILES ${VELMORA_RELEASE_DIR}/LICENSE ${VELMORA_RELEASE_DIR}/README.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_FILE_NAME velmora-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
