# velmora.scr: the shell on the system's own Win32, one static program that
# imports only Windows' own DLLs, with its resources; and the release zip.
enable_language(RC)

add_executable(velmora WIN32
  ${VELMORA_SHELL_SOURCES}
  shell/winmain.cpp
  windows/host.cpp
  resources/velmora.rc
)
set_target_properties(velmora PROPERTIES SUFFIX .scr)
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

# The release for Windows: velmora-1.0.0-windows-x64.zip with the saver,
# its licence and a short text, made by cpack in this build directory.
install(TARGETS velmora RUNTIME DESTINATION .)
install(FILES LICENSE windows/README.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_FILE_NAME velmora-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
