# SPDX-License-Identifier: GPL-2.0-or-later
# Run by CPack on the staged tree before it is packed: Debian wants the manual page and the
# changelog gzipped at the highest level, without a name or time in the header, so that the same
# sources make the same package.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
find_program(VANTOR_GZIP gzip REQUIRED)

function(vantor_gzip file)
  execute_process(COMMAND ${VANTOR_GZIP} -9 -n -f "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endfunction()

vantor_gzip("${root}/${VANTOR_MAN_DIR}/man6/vantor.6")
file(COPY_FILE "${VANTOR_DEBIAN_CHANGELOG}" "${root}/${VANTOR_DOC_DIR}/changelog")
vantor_gzip("${root}/${VANTOR_DOC_DIR}/changelog")
