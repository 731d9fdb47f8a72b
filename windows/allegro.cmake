# Allegro 4.4.3.1 for Windows, built once from its upstream source with our
# fixes, static and core only, into the build tree; velmora_allegro is the
# library with what it links. The source tarball comes from Debian's
# source archive (scripts/setup.sh windows fetches it).
include(ExternalProject)

set(VELMORA_ALLEGRO_TARBALL "" CACHE FILEPATH "Allegro 4.4.3.1's upstream source tarball")
if(NOT EXISTS "${VELMORA_ALLEGRO_TARBALL}")
  message(FATAL_ERROR "No Allegro source at '${VELMORA_ALLEGRO_TARBALL}': run scripts/build.sh windows")
endif()

# Our fixes, in the order they apply; each file opens with why.
set(VELMORA_ALLEGRO_PATCHES
  ${CMAKE_CURRENT_LIST_DIR}/allegro/0001-directinput-plain-devices.patch
  ${CMAKE_CURRENT_LIST_DIR}/allegro/0002-window-thread-peek-remove.patch
  ${CMAKE_CURRENT_LIST_DIR}/allegro/0003-gdi-pointer-width.patch
  ${CMAKE_CURRENT_LIST_DIR}/allegro/0004-full-screen-first-press.patch
)
set(patch_commands sh ${CMAKE_CURRENT_LIST_DIR}/allegro/apply-patches.sh ${VELMORA_ALLEGRO_PATCHES})

set(allegro_prefix ${CMAKE_BINARY_DIR}/allegro)
ExternalProject_Add(allegro_windows
  URL ${VELMORA_ALLEGRO_TARBALL}
  URL_HASH SHA256=ec19dbc9a021244582b4819b3583ee594b50141f9fcf6944a4ed8069cbf8d4d4
  DOWNLOAD_EXTRACT_TIMESTAMP TRUE
  PREFIX ${allegro_prefix}
  INSTALL_DIR ${allegro_prefix}/install
  PATCH_COMMAND ${patch_commands}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DSHARED=OFF
    -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF
    -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF
  BUILD_BYPRODUCTS ${allegro_prefix}/install/lib/liballeg.a
  # Its own warnings are not ours: shown only when a step fails.
  LOG_CONFIGURE TRUE LOG_BUILD TRUE LOG_INSTALL TRUE LOG_PATCH TRUE LOG_OUTPUT_ON_FAILURE TRUE
)
# A patch added or changed applies to a tree built before it, and the
# library is built again.
ExternalProject_Add_StepDependencies(allegro_windows patch ${VELMORA_ALLEGRO_PATCHES})
file(MAKE_DIRECTORY ${allegro_prefix}/install/include)

add_library(velmora_allegro STATIC IMPORTED)
set_target_properties(velmora_allegro PROPERTIES
  IMPORTED_LOCATION ${allegro_prefix}/install/lib/liballeg.a
  INTERFACE_INCLUDE_DIRECTORIES ${allegro_prefix}/install/include
  INTERFACE_COMPILE_DEFINITIONS ALLEGRO_STATICLINK
  INTERFACE_LINK_LIBRARIES "gdi32;comdlg32;ole32;dinput;ddraw;dxguid;winmm;dsound")
add_dependencies(velmora_allegro allegro_windows)

# Address-space randomisation, high-entropy included, and no execution
# from data pages, as Windows expects of a program today.
add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
