# The Linux X11 target: the Win32 subset and Allegro's Windows-only
# calls on POSIX and Xlib, the copy into an X window beneath them, the
# program, and the daemons' entry with their listings.
find_package(X11 REQUIRED)

# The copy of a 16-bit bitmap into an X window: Xlib, its shared-memory
# extension, Allegro's bitmaps and the watch on them, nothing of the
# layer above it.
add_library(velmora_x11_copy STATIC
  x11/copy/device_context.cpp
  x11/copy/frame_changes.cpp
  x11/copy/pixel_format.cpp
  x11/copy/server_sprites.cpp
  x11/copy/shared_memory.cpp
  x11/copy/staging.cpp
  x11/copy/x_errors.cpp
)
target_include_directories(velmora_x11_copy PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velmora_x11_copy PUBLIC velmora_frames X11::X11 X11::Xext)
velmora_target_options(velmora_x11_copy)
# The comparison with what the window was sent runs for every changed
# pixel of every frame: worth vectorising.
set_source_files_properties(x11/copy/frame_changes.cpp PROPERTIES COMPILE_OPTIONS "-O3")

# The layer: what the shell's face names, on POSIX and Xlib.
add_library(velmora_platform STATIC
  x11/allegro_windows.cpp
  x11/full_screen.cpp
  x11/hosted_view.cpp
  x11/message_loop.cpp
  x11/messagebox.cpp
  x11/windows.cpp
  x11/x_connection.cpp
)
target_link_libraries(velmora_platform PUBLIC velmora_posix velmora_x11_copy)
velmora_target_options(velmora_platform)

# The shell on this face, with the hosted run that the daemons ask for;
# a library, so that tests can drive it.
add_library(velmora_shell STATIC
  ${VELMORA_SHELL_SOURCES}
  shell/hosted.cpp
  shell/hosted_options.cpp
)
target_link_libraries(velmora_shell PUBLIC velmora_core velmora_platform)
velmora_target_options(velmora_shell)

add_executable(velmora
  shell/winmain.cpp
  x11/entry.cpp
)
target_link_libraries(velmora PRIVATE velmora_shell)
velmora_target_options(velmora)

# What a Linux screensaver daemon starts: the saver in the daemon's window.
add_executable(velmora-hack x11/hack.cpp)
target_link_libraries(velmora-hack PRIVATE velmora_shell)
velmora_target_options(velmora-hack)


# Installed: the programs and the daemons' listings.
include(GNUInstallDirs)
install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where Debian's xscreensaver keeps its hacks and their descriptions.
install(TARGETS velmora-hack RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(FILES x11/velmora-hack.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
# mate-screensaver runs the entry's Exec as written: the hack's absolute
# path, which is known only once the prefix of the install is.
install(CODE "
  set(HACK_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver/velmora-hack\")
  configure_file(\"${PROJECT_SOURCE_DIR}/x11/velmora.desktop.in\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/screensavers/velmora.desktop\" @ONLY)")
# The programs that the package strips of the compilers' notes.
list(APPEND VELMORA_PACKAGE_PROGRAMS ${CMAKE_INSTALL_BINDIR}/velmora ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver/velmora-hack)
