# SPDX-License-Identifier: GPL-2.0-or-later
# The install and the Debian package (cpack -G DEB in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr; tools/check_deb.sh builds and checks one).

# Built as Debian builds its packages: the C library's buffer checks, the stack protector, and the
# relocations read-only once the program has started. The sanitizers bring checks of their own,
# and the buffer checks need the optimizer.
if(NOT VANTOR_SANITIZE AND NOT VANTOR_FUZZ)
  foreach(target vantor_core vantor)
    target_compile_options(${target} PRIVATE -fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endforeach()
  target_link_options(vantor PRIVATE -Wl,-z,relro -Wl,-z,now)
endif()

# The program, its data files (found through ../share/vantor beside bin/), and what a desktop
# needs to show it: the menu entry, the icons, the manual page and the AppStream metainfo.
option(VANTOR_INSTALL_STRIP "Strip the installed program of its symbols" ON)
install(TARGETS vantor DESTINATION ${CMAKE_INSTALL_BINDIR})
if(VANTOR_INSTALL_STRIP)
  # As Debian's packaging strips a program: the symbols and the compiler's notes go.
  find_program(VANTOR_STRIP NAMES ${CMAKE_STRIP} strip REQUIRED)
  install(CODE "execute_process(COMMAND \"${VANTOR_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vantor\" COMMAND_ERROR_IS_FATAL ANY)")
endif()
install(DIRECTORY ${VANTOR_DATA_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vantor)
install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/${VANTOR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/${VANTOR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/vantor.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(DIRECTORY ${VANTOR_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/assets/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(VANTOR_PACKAGE_MAINTAINER "Vantor developers <vantor@users.noreply.github.com>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vantor developers")
set(CPACK_PACKAGE_CONTACT ${VANTOR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ear training for intervals and chords")
# Lines of at most 72 characters, as Debian's tools show them on an 80-column terminal.
set(CPACK_PACKAGE_DESCRIPTION
    "Vantor is a music ear-training program for MS-DOS, re-created to run on
its own small emulated PC. Interval training plays a sequence of notes
and asks for each interval, in semitones typed or on buttons; chord
training plays chords of a chord library on random roots and asks for
each chord's name. Every answer is judged at once, and two meters count
the right and the wrong ones.

It plays on the emulated PC's speaker, the MIDI ports of an MPU-401, a
Sound Blaster and a Gravis UltraSound (through the built-in General MIDI
synthesizer or a MIDI port of the computer), an OPL2 FM synthesizer and
the UltraSound's wave-table synthesizer. A chord editor makes and
changes chord libraries, and an optional training journal feeds a
progress report.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VANTOR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries come from what the program links; the built-in synthesizer's soundfont from any
# package that installs a General MIDI one.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont | fluid-soundfont-gm | sf2-soundfont-gm")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian wants directories at 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The manual page and the changelog are compressed as Debian wants, in the staged tree.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebianDocuments.cmake)
set(VANTOR_DEBIAN_CHANGELOG ${CMAKE_SOURCE_DIR}/assets/debian/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackVantor.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/CPackVantor.cmake
     "set(VANTOR_DEBIAN_CHANGELOG \"${VANTOR_DEBIAN_CHANGELOG}\")\nset(VANTOR_DOC_DIR \"${CMAKE_INSTALL_DOCDIR}\")\nset(VANTOR_MAN_DIR \"${CMAKE_INSTALL_MANDIR}\")\n")
include(CPack)

# The package of this build tree, checked by the test suite (installing it is left to CI: see
# tools/check_deb.sh --install). The sanitizers' builds are no builds to package.
if(VANTOR_TESTS AND NOT VANTOR_SANITIZE AND NOT VANTOR_FUZZ)
  add_test(NAME Package.Debian COMMAND ${CMAKE_SOURCE_DIR}/tools/check_deb.sh --build-dir ${CMAKE_BINARY_DIR})
  set_tests_properties(Package.Debian PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
