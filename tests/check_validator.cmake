# Runs the validator on one plug-in and holds the set of failed tests to the expected one
# (none for a sound plug-in).  cmake [-DRUN=emulator] -DHOST=... -DPLUGIN=... -DEXPECT="a;b"
# -DSTRICTNESS=N -DWORK=... [-DEXCLUDE=REGEX] [-DEXPECT_TEXT=REGEX] -P check_validator.cmake
# EXPECT_TEXT: a pattern the output must hold, for a fault whose reason matters.
# With -DCASE=NAME it checks one case of the validator's command line instead (below).
cmake_policy(VERSION 3.20)
file(MAKE_DIRECTORY ${WORK})
if(DEFINED CASE)
  # The command line's cases, one a test: cmake -DCASE=NAME -DHOST=... -DPLUGIN=... -DOTHER=...
  # -DENDS_AT_LOAD=... -DWORK=... [-DPYTHON=...] [-DSANITIZED=ON] -P check_validator.cmake.
  # PLUGIN passes every test, OTHER fails some, ENDS_AT_LOAD ends the process that loads it.
  function(validate_cli want_status)
    execute_process(COMMAND ${RUN} ${HOST} validate ${ARGN}
      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL want_status)
      message(FATAL_ERROR "validate ${ARGN}: exit status ${status}, expected ${want_status}\n${out}${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
    set(err "${err}" PARENT_SCOPE)
  endfunction()
  function(require text regex)
    if(NOT "${text}" MATCHES "${regex}")
      message(FATAL_ERROR "expected '${regex}' in:\n${text}")
    endif()
  endfunction()
  function(python_check script)
    execute_process(COMMAND ${PYTHON} -c "${script}" ${ARGN} RESULT_VARIABLE status
      OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "python: ${out}${err}")
    endif()
  endfunction()

  if(CASE STREQUAL "help")
    validate_cli(0 --help)
    require("${out}" "^usage: rokhost validate .*exit status: ")
  elseif(CASE STREQUAL "no_match")
    validate_cli(2 --include "^no[.]such[.]test$" ${PLUGIN})
    require("${err}" "no test matches --include '\\^no\\[.\\]such\\[.\\]test\\$'")
    validate_cli(2 --list --exclude "." ${PLUGIN})
    require("${err}" "no test matches --exclude '.'")
    # A plug-in where a filter is expected: not a filter that matches nothing, not "no plug-in".
    validate_cli(2 --include build/x.so)
    require("${err}" "--include needs a value, not the plug-in 'build/x.so'")
  elseif(CASE STREQUAL "unwritable")
    foreach(option --json --junit)
      validate_cli(2 ${option} ${WORK}/no/such/folder/report ${PLUGIN})
      require("${err}" "${option}: cannot write '${WORK}/no/such/folder/report'")
      if(out MATCHES "validating")
        message(FATAL_ERROR "tests ran before the report was found unwritable:\n${out}")
      endif()
    endforeach()
  elseif(CASE STREQUAL "overwrite")
    file(MAKE_DIRECTORY ${WORK})
    set(kept ${WORK}/cli_kept.txt)
    file(WRITE ${kept} "a file of the user's\n")
    foreach(option --json --junit)
      validate_cli(2 ${option} ${kept} ${PLUGIN})
      require("${err}" "'${kept}' is not a report of rokhost validate")
      file(READ ${kept} text)
      if(NOT text STREQUAL "a file of the user's\n")
        message(FATAL_ERROR "${option} changed a file that is no report of its kind")
      endif()
    endforeach()
    # A report of its kind is replaced; one of the other kind is not.
    validate_cli(0 --include "^factory[.]" --json ${WORK}/cli_report.json ${PLUGIN})
    validate_cli(0 --include "^factory[.]" --json ${WORK}/cli_report.json ${PLUGIN})
    validate_cli(2 --include "^factory[.]" --junit ${WORK}/cli_report.json ${PLUGIN})
  elseif(CASE STREQUAL "plugin_value")
    file(SHA256 ${PLUGIN} before)
    validate_cli(2 --json ${PLUGIN} ${OTHER})
    require("${err}" "--json needs a value, not the plug-in '")
    file(SHA256 ${PLUGIN} after)
    if(NOT before STREQUAL after)
      message(FATAL_ERROR "--json wrote over the plug-in it was given")
    endif()
    # A plug-in by its content, whatever its name, and an option where a value should be.
    file(MAKE_DIRECTORY ${WORK})
    file(COPY_FILE ${PLUGIN} ${WORK}/cli_plugin_copy)
    validate_cli(2 --junit ${WORK}/cli_plugin_copy ${OTHER})
    require("${err}" "--junit needs a value, not the plug-in '")
    validate_cli(2 --json --only-failed ${OTHER})
    require("${err}" "--json needs a value, not the option '--only-failed'")
  elseif(CASE STREQUAL "load_failure")
    # A plug-in whose load-time code ends the process: a failure of its own, with the report
    # written and the next plug-in validated.
    set(json ${WORK}/cli_load.json)
    file(REMOVE ${json})
    validate_cli(3 --include "^factory[.]create" --json ${json} ${ENDS_AT_LOAD} ${PLUGIN})
    require("${out}" "FAIL load: ended with status 0 before answering")
    require("${out}" "PASS factory[.]create-delete")
    file(READ ${json} report)
    require("${report}" "\"name\": \"load\", \"result\": \"FAIL\"")
    require("${report}" "\"plugin\": \"${PLUGIN}\", \"name\": \"factory[.]create-delete\", \"result\": \"PASS\"")
  elseif(CASE STREQUAL "memory")
    # A megabyte is too little for any child to load the plug-in in; the default is enough for
    # every test. The sanitizer build limits nothing (its shadow memory would not fit).
    if(NOT SANITIZED)
      validate_cli(3 --memory 1 --include "^factory[.]create" ${PLUGIN})
      require("${out}" "FAIL load: ")
    endif()
    validate_cli(0 --include "^factory[.]create" ${PLUGIN})
    validate_cli(2 --memory lots ${PLUGIN})
  elseif(CASE STREQUAL "junit")
    set(xml ${WORK}/cli_report.xml)
    file(REMOVE ${xml})
    validate_cli(1 --include "^factory[.]" --junit ${xml} ${PLUGIN} ${OTHER})
    python_check([=[
import sys, xml.dom.minidom
root = xml.dom.minidom.parse(sys.argv[1]).documentElement
assert root.tagName == "testsuites", root.tagName
suites = root.getElementsByTagName("testsuite")
assert len(suites) == 2, len(suites)
cases = root.getElementsByTagName("testcase")
failures = root.getElementsByTagName("failure")
assert len(cases) == 4 and len(failures) == 2, (len(cases), len(failures))
assert root.getAttribute("tests") == "4" and root.getAttribute("failures") == "2"
assert all(c.getAttribute("name").startswith("factory.") for c in cases)
assert all(f.getAttribute("message") for f in failures)
  ]=] ${xml})
  elseif(CASE STREQUAL "json_utf8")
    # A plug-in's path with bytes that are no UTF-8, quoted by every entry and by the reasons.
    python_check([=[
import json, subprocess, sys
host, report = sys.argv[1], sys.argv[2]
plugin = b"/no/such/folder/bad\xff\xe9\xc3.so"
subprocess.run([host, "validate", "--include", "^binary[.]machine$", "--json", report, plugin],
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
data = json.loads(open(report, "rb").read().decode("utf-8", errors="strict"))
assert data["format"] == "rokhost-validate" and data["schema_version"] == 2, data
tests = data["tests"]
assert [t["name"] for t in tests] == ["binary.machine", "load"], tests
for test in tests:
    assert test["plugin"] == "/no/such/folder/bad\u00ff\u00e9\u00c3.so", test["plugin"]
assert any("bad\u00ff\u00e9\u00c3.so" in t["reason"] for t in tests), tests
  ]=] ${HOST} ${WORK}/cli_utf8.json)
  else()
    message(FATAL_ERROR "no such case '${CASE}'")
  endif()
  return()
endif()
get_filename_component(name ${PLUGIN} NAME_WE)
set(json ${WORK}/${name}.json)
set(exclude "")
if(EXCLUDE)
  set(exclude --exclude ${EXCLUDE})
endif()
if(NOT TIMEOUT)
  set(TIMEOUT 60)
endif()
# A helper process a plug-in forks writes its process ID here: it must not outlive the run.
set(helper_pid ${WORK}/${name}.helper_pid)
file(REMOVE ${helper_pid})
set(ENV{ROK_HELPER_PID_FILE} ${helper_pid})
execute_process(COMMAND ${RUN} ${HOST} validate --timeout ${TIMEOUT} --strictness ${STRICTNESS} ${exclude} --json ${json} ${PLUGIN}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
message(STATUS "${out}${err}")
file(READ ${json} report)
string(REGEX MATCHALL "\"name\": \"[^\"]*\", \"result\": \"FAIL\"" failures "${report}")
set(failed "")
foreach(failure IN LISTS failures)
  string(REGEX REPLACE "\"name\": \"([^\"]*)\".*" "\\1" test "${failure}")
  list(APPEND failed ${test})
endforeach()
list(SORT failed)
set(expected ${EXPECT})
list(SORT expected)
if(NOT "${failed}" STREQUAL "${expected}")
  message(FATAL_ERROR "${PLUGIN}: failed '${failed}', expected to fail exactly '${expected}'")
endif()
if(EXISTS ${helper_pid})
  file(STRINGS ${helper_pid} pid LIMIT_COUNT 1)
  if(EXISTS /proc/${pid}/stat)
    file(READ /proc/${pid}/stat state)
    if(NOT state MATCHES "^[0-9]+ [(].*[)] Z ")
      message(FATAL_ERROR "the plug-in's helper process ${pid} outlived the run")
    endif()
  endif()
endif()
# A plug-in that cannot be loaded is status 3, any other failure 1.
set(want_status 1)
if("load" IN_LIST expected)
  set(want_status 3)
endif()
if(expected AND NOT status EQUAL want_status)
  message(FATAL_ERROR "exit status ${status} with failures, expected ${want_status}")
endif()
if(NOT expected AND NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status} for a plug-in that passes, expected 0")
endif()
if(EXPECT_TEXT AND NOT "${out}" MATCHES "${EXPECT_TEXT}")
  message(FATAL_ERROR "${PLUGIN}: the output does not say '${EXPECT_TEXT}'")
endif()
message(STATUS "validator: ${name} fails exactly '${expected}'")
