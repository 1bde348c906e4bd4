# The validator on every plug-in the project builds, and on broken ones, each of which must
# fail exactly the tests meant for it: one list for every build that has a reference host
# (tests/CMakeLists.txt, and tests/msvc_host/ for the MSVC ABI).
#   rok_add_validator_tests(HOST): builds the test plug-ins below with rok_add_plugin and adds
#   validate_<target> for each plug-in, which runs HOST (a program, under the build's emulator)
#   through check_validator.cmake.

# What the broken plug-ins whose faults only some builds can see fail there: a thread that
# holds standard output at load and a helper process that writes into the answer channel are
# POSIX plug-ins (sound on Windows); a plain malloc leak per spawn is found by the growth of
# the memory a storm leaves, and by LeakSanitizer in every test that spawns.
if(WIN32)
  set(rok_stdio_thread_fails "")
  set(rok_answer_grandchild_fails "")
else()
  set(rok_stdio_thread_fails "load")
  set(rok_answer_grandchild_fails "class.identity+hooks.identify")
endif()
set(rok_malloc_leak_fails "spawn.resident")
if(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
  set(rok_malloc_leak_fails "hooks.dynamic+params.fuzz+spawn.storm+spawn.resident+effect.failing+lifetime.reload")
endif()

# A broken plug-in of tests/plugins/ and the tests it fails, joined by "+" ("load": it cannot
# be loaded, and only the tests of its file run).
set(ROK_BROKEN_PLUGINS
  leaky "factory.create-delete+factory.repeated"
  long_name "params.table"
  case_twins "params.table+state.roundtrip"
  unended_text "params.table"
  no_roundtrip "state.roundtrip"
  hang_identify "class.identity+hooks.identify"
  crash_dynamic "hooks.dynamic+params.fuzz+spawn.storm+spawn.resident+effect.failing+lifetime.reload"
  data_overrun "hooks.class-data+hooks.object-data"
  thread_left "lifetime.reload"
  slow_spawn "spawn.storm"
  static_crash "lifetime.reload"
  exit_at_load "load"
  crash_at_load "load"
  sleep_at_load "load"
  stdio_thread "${rok_stdio_thread_fails}"
  answer_grandchild "${rok_answer_grandchild_fails}"
  malloc_leak "${rok_malloc_leak_fails}"
  null_value "params.edge+params.fuzz+state.roundtrip"
  empty_string "params.edge"
  negative_value "params.edge+params.fuzz"
  nan_hang "params.edge+params.fuzz"
  fpu_left "hooks.dynamic+params.edge+params.fuzz+spawn.storm+spawn.resident+effect.failing+lifetime.reload"
  cwd_left "state.roundtrip+params.edge+params.fuzz")
# What the output must say for some of them: a pattern a plug-in.
set(ROK_BROKEN_TEXTS
  crash_dynamic "hooks[.]dynamic +[0-9]+ ms +crashed: [A-Za-z0-9_ ()]*[)] in CreateCustomDynamic"
  long_name "its name of 70 characters was cut to 63"
  case_twins "names of 69 and 69 characters are equal only after the framework cut them to 63"
  empty_string "in CreateCustomDynamic, with pattern = .. set [(]case 1[)]"
  nan_hang "in CreateCustomDynamic, with speed = nan set"
  fpu_left "CreateCustomDynamic left the x87 control word"
  cwd_left "ParamChanged left the working directory"
  null_value "bound to no value, which no host can set: 'unbound', 'unbound_text'")
# Test plug-ins that must pass everything: a fault's near miss.
set(ROK_SOUND_TEST_PLUGINS fpu_restored)
# Broken plug-ins whose faults only an edge value finds: held to the same failures at each of
# these strictnesses, so that no strictness finds less than another.
set(ROK_EDGE_STRICTNESSES 1 2 4 5 10)
set(ROK_EDGE_PLUGINS empty_string negative_value)
# The plug-ins as shipped, and a test-only build with the allocation seam.
set(ROK_VALIDATED tul_lamp1 "" sample_glow "" tul_lamp1_seam "")

set(ROK_VALIDATED_DIR ${CMAKE_CURRENT_LIST_DIR})

function(rok_add_validator_tests host)
  set(validated "${ROK_VALIDATED}")  # quoted: the empty expectations are elements too
  if(ROK_MSVC_ABI)
    # No seam build there: its nothrow operator new catches with a try block, and the startup
    # layer defines that operator too; alloc.failure is held in the other builds.
    list(FIND validated tul_lamp1_seam at)
    math(EXPR expectation "${at} + 1")
    list(REMOVE_AT validated ${at} ${expectation})
  else()
    rok_add_plugin(tul_lamp1_seam TEST_SEAM SOURCES ${ROK_SOURCE_ROOT}/code/customs/tulLamp1/tulLamp1.cpp)
    target_include_directories(tul_lamp1_seam PRIVATE ${ROK_SOURCE_ROOT}/code/customs/tulLamp1)
  endif()
  set(broken "${ROK_BROKEN_PLUGINS}")  # quoted: the empty expectations are elements too
  while(broken)
    list(POP_FRONT broken name expect)
    if(NOT TARGET ${name}_plugin)  # the host's own tests may use it too
      rok_add_plugin(${name}_plugin SOURCES ${ROK_VALIDATED_DIR}/plugins/${name}.cpp)
    endif()
    if(name STREQUAL "stdio_thread" AND NOT WIN32)
      # Never unmapped, so that its thread, which runs its code, outlives the library's close
      # as a thread that holds the lock, not as a crash.
      target_link_options(${name}_plugin PRIVATE -Wl,-z,nodelete)
    endif()
    list(APPEND validated ${name}_plugin "${expect}")
  endwhile()
  foreach(name IN LISTS ROK_SOUND_TEST_PLUGINS)
    rok_add_plugin(${name}_plugin SOURCES ${ROK_VALIDATED_DIR}/plugins/${name}.cpp)
    list(APPEND validated ${name}_plugin "")
  endforeach()
  # The mingw-w64 runtime's start-up code puts TLS callbacks into every DLL it links, which
  # binary.tls rightly fails: that build is not the engine's, so its files' checks are left out.
  set(exclude "")
  if(WIN32 AND NOT ROK_MSVC_ABI)
    set(exclude "^binary[.]")
  endif()
  while(validated)
    list(POP_FRONT validated target expect)
    string(REPLACE "+" ";" expect "${expect}")
    set(text "")
    string(REGEX REPLACE "_plugin$" "" plain "${target}")
    list(FIND ROK_BROKEN_TEXTS "${plain}" at)
    if(at GREATER_EQUAL 0 AND target MATCHES "_plugin$")
      math(EXPR at "${at} + 1")
      list(GET ROK_BROKEN_TEXTS ${at} text)
    endif()
    set(timeout 60)  # generous, so that a busy machine fails nothing; the hang needs a short one
    if(target MATCHES "^(hang_identify|sleep_at_load|stdio_thread|nan_hang)_plugin$")
      set(timeout 3)
    endif()
    # A Windows loader finds the plug-in beside the program by its file name.
    add_test(NAME validate_${target} COMMAND ${CMAKE_COMMAND} "-DRUN=${CMAKE_CROSSCOMPILING_EMULATOR}"
      -DHOST=${host} -DPLUGIN=$<IF:$<BOOL:${WIN32}>,$<TARGET_FILE_NAME:${target}>,$<TARGET_FILE:${target}>>
      "-DEXPECT=${expect}" "-DEXCLUDE=${exclude}" "-DEXPECT_TEXT=${text}" -DSTRICTNESS=3 -DTIMEOUT=${timeout}
      -DWORK=${CMAKE_CURRENT_BINARY_DIR}/validate -P ${ROK_VALIDATED_DIR}/check_validator.cmake)
  endwhile()
  # The edge plug-ins again at other strictnesses, with the groups that set values only.
  set(broken ${ROK_BROKEN_PLUGINS})
  while(broken)
    list(POP_FRONT broken name expect)
    if(NOT name IN_LIST ROK_EDGE_PLUGINS)
      continue()
    endif()
    string(REPLACE "+" ";" expect "${expect}")
    foreach(strictness IN LISTS ROK_EDGE_STRICTNESSES)
      add_test(NAME validate_${name}_plugin_strictness_${strictness} COMMAND ${CMAKE_COMMAND}
        "-DRUN=${CMAKE_CROSSCOMPILING_EMULATOR}" -DHOST=${host}
        -DPLUGIN=$<IF:$<BOOL:${WIN32}>,$<TARGET_FILE_NAME:${name}_plugin>,$<TARGET_FILE:${name}_plugin>>
        "-DEXPECT=${expect}" "-DEXCLUDE=^(binary|factory|class|hooks|alloc|spawn|effect)[.]"
        -DSTRICTNESS=${strictness} -DTIMEOUT=60
        -DWORK=${CMAKE_CURRENT_BINARY_DIR}/validate_${strictness}
        -P ${ROK_VALIDATED_DIR}/check_validator.cmake)
    endforeach()
  endwhile()
endfunction()
