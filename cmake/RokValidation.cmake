# Read by CTest through the file rok_add_validation writes (which sets the ROK_ variables): adds
# one test for each test that `rokhost validate --list` names, first word of each line. Should
# the host not answer, one failing test says so, instead of no test at all.
set(ROK_LIST_ARGS ${ROK_RUN} ${ROK_HOST} validate --list)
execute_process(COMMAND ${ROK_LIST_ARGS} OUTPUT_VARIABLE listing ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  add_test(${ROK_TARGET}.validate-list ${ROK_LIST_ARGS})
  return()
endif()
file(MAKE_DIRECTORY ${ROK_WORK})
# One line each, whatever the line ends; a semicolon in a description would split a line.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([A-Za-z0-9_.-]+)")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  if((ROK_INCLUDE AND NOT name MATCHES "${ROK_INCLUDE}") OR (ROK_EXCLUDE AND name MATCHES "${ROK_EXCLUDE}"))
    continue()
  endif()
  string(REPLACE "." "[.]" pattern "${name}")
  add_test(${ROK_TARGET}.${name} ${ROK_RUN} ${ROK_HOST} validate ${ROK_OPTIONS} --include "^${pattern}$"
    ${ROK_PLUGIN})
  set_tests_properties(${ROK_TARGET}.${name} PROPERTIES WORKING_DIRECTORY ${ROK_WORK}
    SKIP_REGULAR_EXPRESSION "(^|\n)SKIP ${pattern} " FAIL_REGULAR_EXPRESSION "(^|\n)FAIL ${pattern} ")
endforeach()
