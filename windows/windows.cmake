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
target_link_options(velmora PRIVATE -static -s)
velmora_target_options(velmora)

# The tests' Windows-side helper: the screensaver host's part under Wine.
add_executable(velmora-test-host tests/windows/host.cpp)
target_link_libraries(velmora-test-host PRIVATE gdi32)
target_link_options(velmora-test-host PRIVATE -static)
velmora_target_options(velmora-test-host)
