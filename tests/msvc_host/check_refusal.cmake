# Gives the reference host a plug-in it must refuse, as a scene run and as a validation, and
# holds it to exit status 3 and one line that says why, matching EXPECT: on standard error
# for the scene run (nothing on standard output), as the load's failure for the validation.
#   cmake [-DRUN=emulator] -DHOST=... -DPLUGIN=... -DEXPECT=regex -P check_refusal.cmake
cmake_policy(VERSION 3.20)
execute_process(COMMAND ${RUN} ${HOST} --plugin ${PLUGIN}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" err "${err}")
message(STATUS "scene run: exit ${status}: ${err}")
if(NOT status EQUAL 3)
  message(FATAL_ERROR "exit status ${status}, expected 3 for a refused plug-in")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "a refused plug-in printed a transcript: ${out}")
endif()
if(NOT err MATCHES "^rokhost: [^\n]*\n$")
  message(FATAL_ERROR "expected one line on standard error, got: ${err}")
endif()
if(NOT err MATCHES "${EXPECT}")
  message(FATAL_ERROR "the refusal does not say '${EXPECT}'")
endif()
string(REGEX REPLACE "^rokhost: ([^\n]*)\n$" "\\1" reason "${err}")

execute_process(COMMAND ${RUN} ${HOST} validate ${PLUGIN}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" out "${out}")
message(STATUS "validation: exit ${status}: ${out}")
if(NOT status EQUAL 3)
  message(FATAL_ERROR "validate: exit status ${status}, expected 3 for a plug-in not loadable")
endif()
string(FIND "${out}" "FAIL load: ${reason}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "validate does not fail the load with the same reason")
endif()
message(STATUS "refused, with one line: ${reason}")
