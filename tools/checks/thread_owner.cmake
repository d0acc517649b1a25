# Fails when a thread is started by hand outside platform/: std::thread,
# std::jthread or std::async in a source of app/, data/, mle/ or routines/.
# Parallel work goes through the executor (platform/Executor.h), which joins
# every worker and hands a worker's exception to its caller.
# Allowed: the scripting server's transport thread (app/scripting/DdeServer),
# which serves a socket for the program's whole life and computes nothing.
# Run: cmake -DROOT=<source folder> -P thread_owner.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_support.cmake)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
set(allowed "app/scripting/DdeServer.h;app/scripting/DdeServer.cpp")
set(sources "")
foreach(folder app data mle routines)
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h")
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
set(offending "")
foreach(source ${sources})
  if(source IN_LIST allowed)
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" lines REGEX "std::(j?thread([^:a-zA-Z_]|$)|async[^a-zA-Z_])")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    list(APPEND offending "${source}: ${line}")
  endforeach()
endforeach()
report_offending("${offending}" "thread(s) started outside platform/ (use CExecutor, platform/Executor.h)"
                 "No thread started outside platform/ (${ROOT})")
