# Sounds made at build time by Debian's ffmpeg program (nothing is downloaded): a description lists each sound's file,
# length and ffmpeg audio graph (data/Sound/Sounds.txt says how); each is rendered at 32000 Hz mono and written as an
# MCS0 sample file by tools/mcs_encode, or as Ogg Vorbis when its name ends in ".ogg".
find_program(ZQ_FFMPEG ffmpeg REQUIRED)

# zq_make_sounds(TARGET <name> DESCRIPTION <file> OUTPUT_ROOT <dir>): the sounds of the description under the folder,
# built by the target (built by default).
function(zq_make_sounds)
  cmake_parse_arguments(S "" "TARGET;DESCRIPTION;OUTPUT_ROOT" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${S_DESCRIPTION})
  file(STRINGS ${S_DESCRIPTION} lines)
  set(outs)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^([^ \t]+)[ \t]+([0-9.]+)[ \t]+(.+)$")
      message(FATAL_ERROR "${S_DESCRIPTION}: not a sound: ${line}")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(seconds ${CMAKE_MATCH_2})
    set(graph ${CMAKE_MATCH_3})
    set(render ${ZQ_FFMPEG} -hide_banner -loglevel error -y -f lavfi -i ${graph} -t ${seconds} -ac 1 -ar 32000)
    get_filename_component(dir ${S_OUTPUT_ROOT}/${name} DIRECTORY)
    if(name MATCHES "\\.ogg$")
      set(out ${S_OUTPUT_ROOT}/${name})
      add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                         COMMAND ${render} -c:a libvorbis -q:a 3 ${out}
                         DEPENDS ${S_DESCRIPTION} VERBATIM COMMENT "Making the sound ${name}")
    else()
      set(out ${S_OUTPUT_ROOT}/${name}.mcs)
      set(wav ${PROJECT_BINARY_DIR}/sounds/${name}.wav)
      get_filename_component(wavdir ${wav} DIRECTORY)
      add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E make_directory ${dir} ${wavdir}
                         COMMAND ${render} -c:a pcm_s16le ${wav}
                         COMMAND mcs_encode ${wav} ${out}
                         DEPENDS ${S_DESCRIPTION} mcs_encode VERBATIM COMMENT "Making the sound ${name}")
    endif()
    list(APPEND outs ${out})
  endforeach()
  add_custom_target(${S_TARGET} ALL DEPENDS ${outs})
endfunction()
