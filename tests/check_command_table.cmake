# Holds the docs' table of scene commands to the host's command table: the table that
# `rokhost --help-markdown` prints from its rows must be, byte for byte, the one in the docs.
# The docs' table is in docs/scene-language.md between the lines <!-- scene-commands:begin -->
# and <!-- scene-commands:end --> when that file exists, else in README.md from the line
# "| command | example | what the host does |" to the first blank line after it.
# cmake -DRUN=<emulator or empty> -DHOST=... -DSOURCE=<source tree> -DWORK=... -P check_command_table.cmake
cmake_policy(VERSION 3.20)
execute_process(COMMAND ${RUN} ${HOST} --help-markdown
  OUTPUT_VARIABLE generated ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "rokhost --help-markdown ended with status ${status}: ${errors}")
endif()
string(REPLACE "\r\n" "\n" generated "${generated}")

set(header "| command | example | what the host does |\n")
if(EXISTS ${SOURCE}/docs/scene-language.md)
  set(docs ${SOURCE}/docs/scene-language.md)
  file(READ ${docs} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  set(begin "<!-- scene-commands:begin -->\n")
  string(FIND "${text}" "${begin}" start)
  string(FIND "${text}" "<!-- scene-commands:end -->" end)
  if(start EQUAL -1 OR end EQUAL -1 OR end LESS start)
    message(FATAL_ERROR "${docs} has no scene-commands:begin and scene-commands:end markers")
  endif()
  string(LENGTH "${begin}" skip)
  math(EXPR start "${start} + ${skip}")
  math(EXPR length "${end} - ${start}")
  string(SUBSTRING "${text}" ${start} ${length} table)
  string(STRIP "${table}" table)
  string(APPEND table "\n")
else()
  set(docs ${SOURCE}/README.md)
  file(READ ${docs} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(FIND "${text}" "${header}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${docs} has no line '| command | example | what the host does |'")
  endif()
  string(SUBSTRING "${text}" ${start} -1 table)
  string(FIND "${table}" "\n\n" end)
  if(NOT end EQUAL -1)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${table}" 0 ${end} table)
  endif()
endif()

if(NOT table STREQUAL generated)
  file(MAKE_DIRECTORY ${WORK})
  file(WRITE ${WORK}/generated.md "${generated}")
  file(WRITE ${WORK}/docs.md "${table}")
  message(FATAL_ERROR "the command table in ${docs} differs from the host's command table "
    "(host/rokhost/scene/commands.cpp): compare ${WORK}/docs.md with ${WORK}/generated.md, "
    "or regenerate the docs' table with `rokhost --help-markdown`")
endif()
message(STATUS "the command table in ${docs} is the host's")
