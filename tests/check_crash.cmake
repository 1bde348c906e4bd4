# Runs the reference host on a scene whose plug-in crashes in a hook, and holds what it leaves
# to what it must: the transcript up to the crash, from the load line on, and the host's report
# of the crash on standard error, with a failing status. The plug-in is copied beside the scene.
# cmake -DRUN=<emulator or empty> -DHOST=... -DPLUGIN=... -DREPORT=<the report's line>
#       -DWORK=... -P check_crash.cmake
cmake_policy(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${PLUGIN} DESTINATION ${WORK})
get_filename_component(plugin ${PLUGIN} NAME)
file(WRITE ${WORK}/crash.scene "class\n# the next spawn crashes\nspawn-at 0 0 0\nrefs\n")
execute_process(COMMAND ${RUN} ${HOST} --plugin ${plugin} crash.scene WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE transcript ERROR_VARIABLE errors RESULT_VARIABLE status)
if(status EQUAL 0)
  message(FATAL_ERROR "the host ended with status 0 after the crash")
endif()
string(REPLACE "\r\n" "\n" transcript "${transcript}")
string(REGEX REPLACE "== plug-in '[^']*'" "== plug-in 'PLUGIN'" transcript "${transcript}")
string(REGEX REPLACE "\n  leak tracker: [^\n]*" "" transcript "${transcript}")
set(expected "== plug-in 'PLUGIN': factory CreateObjClass; exports rokParam rokModuleClass \
rokObjClass rokCustomClass rokObj TrackedAlloc TrackedFree\n1> class\n  factory: class 1\n\
3> spawn-at 0 0 0\n")
if(NOT transcript STREQUAL expected)
  message(FATAL_ERROR "the transcript up to the crash is not what was printed:\n${transcript}")
endif()
string(FIND "${errors}" "${REPORT}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no report '${REPORT}' on standard error:\n${errors}")
endif()
message(STATUS "status ${status}; the transcript up to the crash; ${REPORT}")
