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


# What the Linux targets' copies into a window share: the watch on what is
# drawn into a bitmap (where a frame changed, and the sprites it holds),
# its pixels as enlarged window pixels, and sprites known again by their
# pixels. Allegro only, no window system.
add_library(velmora_frames STATIC
  frames/drawing_track.cpp
  frames/pixels.cpp
  frames/sprite_pixels.cpp
)
target_include_directories(velmora_frames PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(velmora_frames PUBLIC velmora_allegro)
velmora_target_options(velmora_frames)
# Every changed pixel of every frame is enlarged here: worth vectorising.
set_source_files_properties(frames/pixels.cpp PROPERTIES COMPILE_OPTIONS "-O3")
