# Movies made at build time by Debian's ffmpeg program: nothing is downloaded. Each picture shows its frame number in
# binary (eight vertical bars, bit 0 at the left, white for 1), so a test reads the number back from the pixels; the
# sound is a tone.
find_program(ZQ_FFMPEG ffmpeg REQUIRED)

# zq_make_movie(OUTPUT <file> SIZE <WxH> RATE <fps> SECONDS <s> [AUDIO "<rate> <channels>"] [VCODEC c] [FORMAT f])
function(zq_make_movie)
  cmake_parse_arguments(M "" "OUTPUT;SIZE;RATE;SECONDS;AUDIO;VCODEC;FORMAT" "" ${ARGN})
  if(NOT M_VCODEC)
    set(M_VCODEC mpeg4)
  endif()
  if(NOT M_FORMAT)
    set(M_FORMAT matroska)
  endif()
  set(video "nullsrc=s=${M_SIZE}:r=${M_RATE}:d=${M_SECONDS},geq=lum='if(bitand(N,pow(2,floor(X*8/W))),235,16)':cb=128:cr=128,format=yuv420p")
  set(args -hide_banner -loglevel error -y -f lavfi -i ${video})
  if(M_AUDIO)
    separate_arguments(audio UNIX_COMMAND "${M_AUDIO}")
    list(GET audio 0 rate)
    list(GET audio 1 channels)
    list(APPEND args -f lavfi -i "sine=frequency=440:sample_rate=${rate}:duration=${M_SECONDS}" -ac ${channels}
         -c:a mp2 -b:a 128k)
  endif()
  list(APPEND args -c:v ${M_VCODEC} -q:v 2 -g 15 -f ${M_FORMAT} ${M_OUTPUT})
  get_filename_component(dir ${M_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${M_OUTPUT} COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                     COMMAND ${ZQ_FFMPEG} ${args} VERBATIM COMMENT "Making the movie ${M_OUTPUT}")
endfunction()
