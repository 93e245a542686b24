# SPDX-License-Identifier: GPL-2.0-or-later
# The two FM instruments, PIANO.SBI and STRINGS.SBI, from their named fields in assets/instruments.
add_executable(make_sbi ${CMAKE_SOURCE_DIR}/tools/make_sbi.cpp)
foreach(instrument piano strings)
  string(TOUPPER ${instrument} upper)
  set(source ${CMAKE_SOURCE_DIR}/assets/instruments/${instrument}.sbi.txt)
  set(output ${VANTOR_DATA_DIR}/${upper}.SBI)
  add_custom_command(OUTPUT ${output}
    COMMAND make_sbi ${source} ${output}
    DEPENDS make_sbi ${source}
    COMMENT "Building ${upper}.SBI"
    VERBATIM)
  list(APPEND VANTOR_DATA_FILES ${output})
endforeach()
