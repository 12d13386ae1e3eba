# The interface bank's samples ("Sound/UI/NAME.mcs" in the data root), made at build time: a short tone each, written
# by Debian's ffmpeg program as a 32000 Hz WAV file and turned into DSP-ADPCM by mcs_encode. Nothing is downloaded.
find_program(ZQ_FFMPEG ffmpeg REQUIRED)
set(ZQ_MENU_SOUND_DIR ${PROJECT_SOURCE_DIR}/data/Sound/UI)
# NAME frequency(Hz) seconds: the menus' moves are high and short, their refusals low, closing below opening.
set(ZQ_MENU_SOUNDS
    ChangeScreen 1047 0.12  Back1 523 0.15  Back2 494 0.15  Highlight 1175 0.06
    Highlight1 1319 0.05  Select1 880 0.08  Released1 1760 0.06  Drag1 440 0.40  Drop1 660 0.10
    NoMove 196 0.12  OpenMenu 784 0.10  BackAMenu 587 0.10  GoTo 988 0.10)
set(outs)
list(LENGTH ZQ_MENU_SOUNDS n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR f "${i} + 1")
  math(EXPR d "${i} + 2")
  list(GET ZQ_MENU_SOUNDS ${i} name)
  list(GET ZQ_MENU_SOUNDS ${f} freq)
  list(GET ZQ_MENU_SOUNDS ${d} seconds)
  set(wav ${CMAKE_CURRENT_BINARY_DIR}/menu_sounds/${name}.wav)
  set(mcs ${ZQ_MENU_SOUND_DIR}/${name}.mcs)
  # A quick fade at each end keeps the tone from clicking.
  add_custom_command(OUTPUT ${mcs}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/menu_sounds
                             ${ZQ_MENU_SOUND_DIR}
                     COMMAND ${ZQ_FFMPEG} -hide_banner -loglevel error -y -f lavfi
                             -i sine=frequency=${freq}:sample_rate=32000:duration=${seconds}
                             -af afade=t=in:d=0.005,areverse,afade=t=in:d=0.02,areverse
                             -ac 1 -c:a pcm_s16le ${wav}
                     COMMAND mcs_encode ${wav} ${mcs}
                     DEPENDS mcs_encode VERBATIM COMMENT "Making the menu sound ${name}")
  list(APPEND outs ${mcs})
endforeach()
add_custom_target(demo_menu_sounds ALL DEPENDS ${outs})
foreach(program karaoke_dbg karaoke_rel)
  if(TARGET ${program})
    add_dependencies(${program} demo_menu_sounds)
  endif()
endforeach()
