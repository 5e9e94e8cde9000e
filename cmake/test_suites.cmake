# Registers a Google Test executable with CTest one test suite at a time.
#
# Starting a test process (sanitizer runtime, Qt, the leak check at exit)
# costs more than most tests, so each suite runs as one process, named after
# the suite ("ReportFile", "Changes/XbaseRecordCrashTest"). Cases matching
# one of the slow patterns (gtest filter patterns, "Suite.Case*") run alone
# under their full name and carry the label "slow". Every test carries the
# executable's name as a label.
#
# Included at configure time it defines sys_add_suite_tests(); included by
# CTest (SYS_SUITES_BINARY set) it lists the executable's tests and writes
# the add_test() calls.

if(NOT DEFINED SYS_SUITES_BINARY)
  set(SYS_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

  # The tests are listed when CTest starts, once per build of the executable.
  function(sys_add_suite_tests target)
    string(JOIN ":" slow ${ARGN})
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
    set(tests_file ${base}_suites.cmake)
    set(include_file ${base}_include.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"set(SYS_SUITES_BINARY \"$<TARGET_FILE:${target}>\")
set(SYS_SUITES_FILE \"${tests_file}\")
set(SYS_SUITES_LABEL \"${target}\")
set(SYS_SUITES_SLOW \"${slow}\")
set(SYS_SUITES_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
if(NOT EXISTS \"${tests_file}\" OR
   NOT \"${tests_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR
   NOT \"${tests_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
  include(\"${SYS_TEST_SUITES_SCRIPT}\")
endif()
include(\"${tests_file}\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endfunction()
  return()
endif()

function(sys_write_suite_tests)
  set(bin "${SYS_SUITES_BINARY}")
  if(NOT EXISTS "${bin}")
    # Not built: one failing test says so.
    file(WRITE "${SYS_SUITES_FILE}"
         "add_test(\"${SYS_SUITES_LABEL}_NOT_BUILT\" \"${SYS_SUITES_LABEL}_NOT_BUILT\")\n")
    return()
  endif()
  set(ENV{QT_QPA_PLATFORM} offscreen)
  execute_process(COMMAND "${bin}" --gtest_list_tests WORKING_DIRECTORY "${SYS_SUITES_DIR}"
                  TIMEOUT 60 OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${bin} --gtest_list_tests failed (${rc}):\n${listing}${errors}")
  endif()

  # Slow patterns as regular expressions over "Suite.Case".
  set(slow_regexes)
  string(REPLACE ":" ";" patterns "${SYS_SUITES_SLOW}")
  foreach(pattern IN LISTS patterns)
    string(REGEX REPLACE "([.+^$()|\\[\\]{}\\\\])" "\\\\\\1" regex "${pattern}")
    string(REPLACE "*" ".*" regex "${regex}")
    string(REPLACE "?" "." regex "${regex}")
    list(APPEND slow_regexes "^${regex}$")
  endforeach()

  # Comments (parameter values) may hold anything; names hold no ';'.
  string(REGEX REPLACE "  +#[^\n]*" "" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")

  set(script "")
  set(suites)
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(slow_of_${suite})
      set(fast_of_${suite} 0)
    elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)$")
      set(name "${suite}.${CMAKE_MATCH_1}")
      if(name MATCHES "DISABLED_")
        continue()
      endif()
      set(slow FALSE)
      foreach(regex IN LISTS slow_regexes)
        if(name MATCHES "${regex}")
          set(slow TRUE)
        endif()
      endforeach()
      if(slow)
        list(APPEND slow_of_${suite} "${name}")
      else()
        set(fast_of_${suite} 1)
      endif()
    endif()
  endforeach()

  # What the programs keep in the user's configuration and data folders
  # lands beside the test executable, never in the home of whoever runs
  # the tests; each test process has folders of its own, so suites run
  # side by side never see each other's settings.
  set(home "${SYS_SUITES_DIR}/user")
  foreach(suite IN LISTS suites)
    set(env "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${home}/${suite}/config")
    string(APPEND env ";XDG_DATA_HOME=${home}/${suite}/data")
    if(fast_of_${suite})
      string(JOIN ":" skipped ${slow_of_${suite}})
      set(filter "${suite}.*")
      if(skipped)
        string(APPEND filter "-${skipped}")
      endif()
      string(APPEND script
             "add_test(\"${suite}\" \"${bin}\" \"--gtest_filter=${filter}\")\n"
             "set_tests_properties(\"${suite}\" PROPERTIES LABELS \"${SYS_SUITES_LABEL}\" "
             "ENVIRONMENT \"${env}\" WORKING_DIRECTORY \"${SYS_SUITES_DIR}\")\n")
    endif()
    foreach(name IN LISTS slow_of_${suite})
      # A first run has no timings to order by: the tests that kill
      # writers take longest and start first, so no processor idles at
      # the end waiting for one of them.
      set(cost 10)
      if(name MATCHES "CrashTest")
        set(cost 100)
      endif()
      set(env "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${home}/${name}/config")
      string(APPEND env ";XDG_DATA_HOME=${home}/${name}/data")
      string(APPEND script
             "add_test(\"${name}\" \"${bin}\" \"--gtest_filter=${name}\")\n"
             "set_tests_properties(\"${name}\" PROPERTIES LABELS \"${SYS_SUITES_LABEL};slow\" "
             "COST ${cost} ENVIRONMENT \"${env}\" WORKING_DIRECTORY \"${SYS_SUITES_DIR}\")\n")
    endforeach()
  endforeach()
  file(WRITE "${SYS_SUITES_FILE}" "${script}")
endfunction()

sys_write_suite_tests()
