# Fails when a routine file reaches the routine thread: a source of routines/
# outside the page folders (routines/<tab>/page/, routines/common/page/) that
# includes app/calc/CalcThread.h or names CCalcThread. A routine is a
# statistic over its inputs (app/calc/Routine.h); it writes to a CReportSink
# and a CRunOutputs (app/calc/ReportSink.h), and the adapters of app/calc run
# it on the thread. Comments are not looked at.
# Run: cmake -DROOT=<source folder> -P thread_object.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_support.cmake)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/routines/*.cpp" "${ROOT}/routines/*.h")
list(SORT sources)
set(patterns
    "^#[ \t]*include[ \t]*[\"<]app/calc/CalcThread\\.h[\">]"
    "(^|[^A-Za-z0-9_])CCalcThread([^A-Za-z0-9_]|$)")
set(count 0)
set(text "")
foreach(source ${sources})
  if(source MATCHES "^routines/[^/]+/page/")
    continue()
  endif()
  find_code_lines("${ROOT}" "${source}" patterns count text)
endforeach()
report_code_lines(${count} "${text}" "routine file(s) reaching the routine thread (app/calc/CalcThread.h, CCalcThread)"
                  "No routine file reaches the routine thread (${ROOT})")
