# Runs makensis on windows/installer.nsi for the saver that the build has
# just made, with warnings as errors: cmake -DSOURCE_DIR=... -DSCR=...
# -DRELEASE_DIR=... -DVERSION=... -DOUTFILE=... -P make_installer.cmake
# The entry's estimated size, in KiB, is the installed files' own.
set(installed "${SCR}" "${RELEASE_DIR}/LICENSE" "${RELEASE_DIR}/README.txt")
set(bytes 0)
foreach(file IN LISTS installed)
  file(SIZE "${file}" size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR kib "(${bytes} + 1023) / 1024")
execute_process(
  COMMAND makensis -V2 -WX -NOCD
    "-DVERSION=${VERSION}" "-DSCR=${SCR}" "-DLICENSE_FILE=${RELEASE_DIR}/LICENSE"
    "-DREADME_FILE=${RELEASE_DIR}/README.txt" "-DICON=${SOURCE_DIR}/resources/velmora.ico"
    "-DOUTFILE=${OUTFILE}" "-DESTIMATED_KIB=${kib}"
    "${SOURCE_DIR}/windows/installer.nsi"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "makensis failed (${result})")
endif()
