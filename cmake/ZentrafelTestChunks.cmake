# Run after a test program is built (cmake -P): lists its tests and writes a
# CTest file that runs them in groups of at most CHUNK consecutive tests of
# one suite, each group in a process of its own. Starting a process per test
# (and, for the user-interface tests, the application and the main window)
# cost about a third of the whole suite's processor time; a group keeps the
# suites apart and still lets CTest spread the groups over the processors.
#
# Variables: EXECUTABLE, WORKING_DIR, CTEST_FILE, CHUNK, ENVIRONMENT.
cmake_minimum_required(VERSION 3.20)

# Listed in the environment the tests run in (no display needed).
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ENVIRONMENT} "${EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIR}"
                TIMEOUT 60
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${output}\n${errors}")
endif()

# Each suite's tests in the order the program lists them (the order they run
# in when the program runs whole).
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^  +(.+)$")
    if(suite STREQUAL "")
      message(FATAL_ERROR "${EXECUTABLE}: a test before any suite: ${line}")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" name)
    list(APPEND "tests_${key}" "${suite}${name}")
  elseif(line MATCHES "^([^ ].*\\.)$")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(APPEND suites "${suite}")
    set("tests_${key}")
  endif()
endforeach()

set(text "")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  set(names ${tests_${key}})
  list(LENGTH names count)
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR groups "(${count} + ${CHUNK} - 1) / ${CHUNK}")
  # Groups of nearly equal size.
  math(EXPR size "(${count} + ${groups} - 1) / ${groups}")
  string(REGEX REPLACE "\\.$" "" title "${suite}")
  set(at 0)
  set(group 1)
  while(at LESS count)
    list(SUBLIST names ${at} ${size} part)
    list(JOIN part ":" filter)
    if(groups EQUAL 1)
      set(test "${title}")
    else()
      set(test "${title} (${group}/${groups})")
    endif()
    string(APPEND text
      "add_test([==[${test}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
      " ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
    math(EXPR at "${at} + ${size}")
    math(EXPR group "${group} + 1")
  endwhile()
endforeach()
file(WRITE "${CTEST_FILE}.new" "${text}")
file(RENAME "${CTEST_FILE}.new" "${CTEST_FILE}")
