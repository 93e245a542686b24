# SPDX-License-Identifier: GPL-2.0-or-later
# The desktop icon in the hicolor theme's sizes, drawn from VANTOR.DAT's icon by make_icons.
set(VANTOR_APP_ID org.vantor.Vantor)
set(VANTOR_ICON_SIZES 32 48 64 128 256)
set(VANTOR_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
add_executable(make_icons ${CMAKE_SOURCE_DIR}/tools/make_icons.cpp ${CMAKE_SOURCE_DIR}/src/host/sdl/icon_image.cpp
                          ${CMAKE_SOURCE_DIR}/src/host/files/png_writer.cpp ${CMAKE_SOURCE_DIR}/src/host/files/file_sync.cpp)
target_link_libraries(make_icons PRIVATE PkgConfig::PNG)
set(VANTOR_ICON_FILES "")
foreach(size ${VANTOR_ICON_SIZES})
  list(APPEND VANTOR_ICON_FILES ${VANTOR_ICON_DIR}/${size}x${size}/apps/${VANTOR_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${VANTOR_ICON_FILES}
  COMMAND make_icons ${VANTOR_DATA_DIR}/VANTOR.DAT ${VANTOR_ICON_DIR} ${VANTOR_APP_ID} ${VANTOR_ICON_SIZES}
  DEPENDS make_icons ${VANTOR_DATA_DIR}/VANTOR.DAT
  COMMENT "Drawing the desktop icons"
  VERBATIM)
add_custom_target(vantor_icons ALL DEPENDS ${VANTOR_ICON_FILES})
