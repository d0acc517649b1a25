# Fails when a routine class's source (routines/<tab>/Calc*.cpp) holds a
# hand-made underline: a string literal with five or more '-', '=' or '_' in a
# row. Reports draw their rules and underlines through the report writer
# (CReportWriter::Rule, CReportWriter::Underline).
# Run: cmake -DROOT=<source folder> -P report_underlines.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(GLOB sources RELATIVE "${ROOT}" "${ROOT}/routines/*/Calc*.cpp")
set(offending "")
foreach(source ${sources})
  file(STRINGS "${ROOT}/${source}" lines REGEX "\"[^\"]*(-----|=====|_____)[^\"]*\"")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND offending "${source}: ${line}")
  endforeach()
endforeach()
if(offending)
  list(LENGTH offending count)
  list(JOIN offending "\n  " text)
  message(FATAL_ERROR "${count} hand-made underline(s) in routine sources:\n  ${text}")
endif()
message(STATUS "No hand-made underline in the routine sources (${ROOT})")
