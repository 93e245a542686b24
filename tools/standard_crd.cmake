# SPDX-License-Identifier: GPL-2.0-or-later
# STANDARD.CRD, the default chord library, from the readable list in assets/chords.
add_executable(make_standard_crd ${CMAKE_SOURCE_DIR}/tools/make_standard_crd.cpp)
set(VANTOR_STANDARD_CRD ${VANTOR_DATA_DIR}/STANDARD.CRD)
add_custom_command(
  OUTPUT ${VANTOR_STANDARD_CRD}
  COMMAND make_standard_crd ${CMAKE_SOURCE_DIR}/assets/chords/standard.txt ${VANTOR_STANDARD_CRD}
  DEPENDS make_standard_crd ${CMAKE_SOURCE_DIR}/assets/chords/standard.txt
  COMMENT "Building STANDARD.CRD from assets/chords/standard.txt")
list(APPEND VANTOR_DATA_FILES ${VANTOR_STANDARD_CRD})
