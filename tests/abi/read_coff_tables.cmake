# rok_read_coff_tables(IMAGE PREFIX): reads a PE image's export and import tables with
# llvm-readobj (READOBJ) and sets, in the caller's scope, PREFIX_exports (the exported names),
# PREFIX_dlls (the DLLs it imports from, in lower case) and PREFIX_imports_<dll> (the names
# it imports from each). Decorated names keep their characters, but for ';' '[' ']', which
# CMake lists treat specially: they read <semicolon> '<' '>'.

# rok_read_dump_lines(IMAGE COMMAND...): runs a tool that reads IMAGE and sets `lines` in the
# caller's scope to its output, a line an element, with ';' '[' ']' written as above.
macro(rok_read_dump_lines image)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGV1} could not read ${image}")
  endif()
  string(REPLACE "\r" "" dump "${dump}")
  string(REPLACE ";" "<semicolon>" dump "${dump}")
  string(REPLACE "[" "<" dump "${dump}")
  string(REPLACE "]" ">" dump "${dump}")
  string(REPLACE "\n" ";" lines "${dump}")
endmacro()

function(rok_read_coff_tables image prefix)
  rok_read_dump_lines(${image} ${READOBJ} --coff-exports --coff-imports ${image})
  set(exports "")
  set(dlls "")
  set(dll "")
  set(in_export FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Export {")
      set(in_export TRUE)
    elseif(line MATCHES "^Import {")
      set(in_export FALSE)
    elseif(in_export AND line MATCHES "^  Name: (.+)$")
      list(APPEND exports "${CMAKE_MATCH_1}")
    elseif(NOT in_export AND line MATCHES "^  Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      list(APPEND dlls ${dll})
      set(imports_${dll} "")
    elseif(dll AND line MATCHES "^  Symbol: (.+) \\([0-9]+\\)$")
      list(APPEND imports_${dll} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${prefix}_exports "${exports}" PARENT_SCOPE)
  set(${prefix}_dlls "${dlls}" PARENT_SCOPE)
  foreach(dll IN LISTS dlls)
    set(${prefix}_imports_${dll} "${imports_${dll}}" PARENT_SCOPE)
  endforeach()
endfunction()
