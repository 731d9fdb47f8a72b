# The POSIX host that the Linux targets stand on: the Win32 subset's
# single-instance guard, the signals that ask a run to end, the failure
# reports, Allegro's pixel layout and the stand-in screen size. Each
# target adds its window system.
add_library(velmora_posix STATIC
  posix/gdi_color_format.cpp
  posix/guard.cpp
  posix/report.cpp
  posix/stand_in_screen.cpp
  posix/termination.cpp
)
target_include_directories(velmora_posix PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velmora_posix PUBLIC velmora_allegro)
velmora_target_options(velmora_posix)


# The watch on what is drawn into a bitmap, which the Linux targets' copies
# into a window read: where a frame changed, and the sprites it holds.
# Allegro only, no window system.
add_library(velmora_frames STATIC frames/drawing_track.cpp)
target_include_directories(velmora_frames PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velmora_frames PUBLIC velmora_allegro)
velmora_target_options(velmora_frames)
