# The program's default alarm sound, "alarm.mp3" beside the program: synthesised at build
# time with ffmpeg (a 0.5 s two-tone call, 880 and 1320 Hz by turns with soft edges), the
# same bytes on every build.

find_program(SKERROW_FFMPEG ffmpeg REQUIRED)

# skerrow_alarm_sound(<target>): writes alarm.mp3 into the folder of the target's file.
function(skerrow_alarm_sound target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/alarm.mp3)
  # Each 125 ms note fades in and out over 2.5 ms, so that copies started 100 ms apart
  # do not click; at -16 dB five overlapping copies stay clear of clipping.
  set(tone "0.16*sin(2*PI*t*if(lt(mod(t\\,0.25)\\,0.125)\\,880\\,1320))")
  set(edges "min(1\\,mod(t\\,0.125)*400)*min(1\\,(0.125-mod(t\\,0.125))*400)")
  add_custom_command(OUTPUT ${out}
    COMMAND ${SKERROW_FFMPEG} -y -hide_banner -loglevel error -nostdin
      -f lavfi -i "aevalsrc=exprs='${tone}*${edges}':s=44100:d=0.5"
      -ac 1 -c:a libmp3lame -b:a 96k -fflags +bitexact -flags:a +bitexact -map_metadata -1
      -id3v2_version 0 ${out}
    COMMENT "Synthesising the alarm sound alarm.mp3"
    VERBATIM)
  add_custom_target(${target}_alarm_sound DEPENDS ${out})
  add_dependencies(${target} ${target}_alarm_sound)
  set_property(TARGET ${target} PROPERTY SKERROW_ALARM_SOUND ${out})
endfunction()
