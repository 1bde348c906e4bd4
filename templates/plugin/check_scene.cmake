# Runs the scene with the plug-in through the reference host (under RUN, the emulator, when it
# is given) and holds the transcript to the expected one, byte for byte but for the line ends
# of a Windows host (CR LF).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${RUN} ${HOST} --plugin ${PLUGIN} ${SCENE} WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE transcript ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "rokhost exited with ${status}: ${errors}\n${transcript}")
endif()
file(READ ${EXPECTED} expected)
string(REPLACE "\r\n" "\n" transcript "${transcript}")
# The load line names the plug-in's path, which is the builder's own.
string(REGEX REPLACE "== plug-in '[^']*'" "== plug-in 'PLUGIN'" transcript "${transcript}")
if(NOT transcript STREQUAL expected)
  file(WRITE ${WORK}/transcript.txt "${transcript}")
  message(FATAL_ERROR "the transcript differs from ${EXPECTED}: see ${WORK}/transcript.txt")
endif()
message(STATUS "the scene's transcript holds")
