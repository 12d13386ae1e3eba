# A music-like stereo Ogg Vorbis file for the sound benchmarks, made at build time by Debian's ffmpeg (the signal, from
# the filter graph ZQMusic.graph: a chord sequence with harmonics, a bass line, a melody with vibrato, drum and
# hi-hat hits and a little noise, 20 s at 32000 Hz) and oggenc (bit-rate managed at 160 kb/s, as streamed music is
# commonly encoded). Nothing is downloaded.
find_program(ZQ_FFMPEG ffmpeg REQUIRED)
find_program(ZQ_OGGENC oggenc REQUIRED)

# zq_music_file(<variable>): sets the variable to the file's path and makes the target zq_music_file that builds it.
function(zq_music_file variable)
  set(dir ${PROJECT_BINARY_DIR}/bench/music)
  set(ogg ${dir}/music160k.ogg)
  if(NOT TARGET zq_music_file)
    set(wav ${dir}/music160k.wav)
    add_custom_command(OUTPUT ${ogg}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                       COMMAND ${ZQ_FFMPEG} -hide_banner -loglevel error -y
                               -filter_complex_script ${PROJECT_SOURCE_DIR}/cmake/ZQMusic.graph -map [out]
                               -c:a pcm_s16le ${wav}
                       COMMAND ${ZQ_OGGENC} -Q --managed -b 160 -o ${ogg} ${wav}
                       COMMAND ${CMAKE_COMMAND} -E remove ${wav}
                       DEPENDS ${PROJECT_SOURCE_DIR}/cmake/ZQMusic.graph
                       VERBATIM COMMENT "Making the benchmarks' music ${ogg}")
    add_custom_target(zq_music_file DEPENDS ${ogg})
  endif()
  set(${variable} ${ogg} PARENT_SCOPE)
endfunction()
