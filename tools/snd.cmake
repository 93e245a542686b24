# SPDX-License-Identifier: GPL-2.0-or-later
# The wave-table synthesizer's samples, PIANO.SND and STRINGS.SND, rendered from the GM soundfont of
# Debian's timgm6mb-soundfont with FluidSynth.
set(VANTOR_SAMPLE_SOUNDFONT /usr/share/sounds/sf2/TimGM6mb.sf2 CACHE FILEPATH
    "The General MIDI soundfont that PIANO.SND and STRINGS.SND are rendered from")
if(NOT EXISTS ${VANTOR_SAMPLE_SOUNDFONT})
  message(FATAL_ERROR "Missing dependency ${VANTOR_SAMPLE_SOUNDFONT}: install the Debian package "
                      "timgm6mb-soundfont (./run.sh installs it), or set VANTOR_SAMPLE_SOUNDFONT to a GM soundfont")
endif()
add_executable(make_snd ${CMAKE_SOURCE_DIR}/tools/make_snd.cpp)
target_link_libraries(make_snd PRIVATE PkgConfig::FLUIDSYNTH)
set(VANTOR_PIANO_SND ${VANTOR_DATA_DIR}/PIANO.SND)
set(VANTOR_STRINGS_SND ${VANTOR_DATA_DIR}/STRINGS.SND)
add_custom_command(
  OUTPUT ${VANTOR_PIANO_SND} ${VANTOR_STRINGS_SND}
  COMMAND make_snd build ${VANTOR_SAMPLE_SOUNDFONT} ${VANTOR_PIANO_SND} ${VANTOR_STRINGS_SND}
  DEPENDS make_snd ${VANTOR_SAMPLE_SOUNDFONT} ${CMAKE_SOURCE_DIR}/src/sound/snd_format.h
  COMMENT "Rendering PIANO.SND and STRINGS.SND"
  VERBATIM)
list(APPEND VANTOR_DATA_FILES ${VANTOR_PIANO_SND} ${VANTOR_STRINGS_SND})
