# SPDX-License-Identifier: GPL-2.0-or-later
# VANTOR.DAT: the font converted from Debian's 8x16 console font into code page 437 order, with the
# toolkit's glyphs, the six cursors and the icon drawn as text pictures in assets/.
set(VANTOR_CONSOLE_FONT /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH
    "The 8x16 PSF console font that VANTOR.DAT's font is converted from")
if(NOT EXISTS ${VANTOR_CONSOLE_FONT})
  message(FATAL_ERROR "Missing dependency ${VANTOR_CONSOLE_FONT}: install the Debian package console-data "
                      "(./run.sh installs it), or set VANTOR_CONSOLE_FONT to another 8x16 PSF font")
endif()
find_package(ZLIB)
if(NOT ZLIB_FOUND)
  message(FATAL_ERROR "Missing dependency zlib: install the Debian package zlib1g-dev")
endif()

add_executable(make_vantor_dat ${CMAKE_SOURCE_DIR}/tools/make_vantor_dat.cpp ${CMAKE_SOURCE_DIR}/src/pc/bios/codepage437.cpp)
target_link_libraries(make_vantor_dat PRIVATE ZLIB::ZLIB PkgConfig::PNG)

# In shape order; each file names its shape number as well.
set(VANTOR_CURSOR_NAMES spare busy disk arrow text playing)
set(VANTOR_DAT_GLYPHS ${CMAKE_SOURCE_DIR}/assets/font/toolkit_glyphs.txt)
set(VANTOR_DAT_ICON ${CMAKE_SOURCE_DIR}/assets/icon/icon.txt)
set(VANTOR_DAT_CURSORS "")
set(VANTOR_DAT_CURSOR_ARGS "")
foreach(name ${VANTOR_CURSOR_NAMES})
  list(APPEND VANTOR_DAT_CURSORS ${CMAKE_SOURCE_DIR}/assets/cursors/${name}.txt)
  list(APPEND VANTOR_DAT_CURSOR_ARGS --cursor ${CMAKE_SOURCE_DIR}/assets/cursors/${name}.txt)
endforeach()

set(VANTOR_DAT ${VANTOR_DATA_DIR}/VANTOR.DAT)
add_custom_command(
  OUTPUT ${VANTOR_DAT}
  COMMAND make_vantor_dat build --font ${VANTOR_CONSOLE_FONT} --glyphs ${VANTOR_DAT_GLYPHS}
          ${VANTOR_DAT_CURSOR_ARGS} --icon ${VANTOR_DAT_ICON} --output ${VANTOR_DAT}
  DEPENDS make_vantor_dat ${VANTOR_CONSOLE_FONT} ${VANTOR_DAT_GLYPHS} ${VANTOR_DAT_CURSORS} ${VANTOR_DAT_ICON}
  COMMENT "Building VANTOR.DAT"
  VERBATIM)
list(APPEND VANTOR_DATA_FILES ${VANTOR_DAT})

# A look at the pictures: build/vantor_dat_preview.png (1x) and build/vantor_dat_preview_3x.png.
add_custom_target(vantor_dat_preview
  COMMAND make_vantor_dat preview ${VANTOR_DAT} ${CMAKE_BINARY_DIR}/vantor_dat_preview.png 1
  COMMAND make_vantor_dat preview ${VANTOR_DAT} ${CMAKE_BINARY_DIR}/vantor_dat_preview_3x.png 3
  DEPENDS ${VANTOR_DAT}
  COMMENT "Drawing the VANTOR.DAT preview"
  VERBATIM)
