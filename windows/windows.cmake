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
