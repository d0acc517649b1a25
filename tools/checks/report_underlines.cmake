# Fails when a routine class's source (routines/<tab>/Calc*.cpp) holds a
# hand-made underline: a string literal with five or more '-', '=' or '_' in a
# row. Reports draw their rules and underlines through the report writer
# (CReportWriter::Rule, CReportWriter::Underline).
# Run: cmake -DROOT=<source folder> -P report_underlines.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_support.cmake)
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
report_offending("${offending}" "hand-made underline(s) in routine sources"
                 "No hand-made underline in the routine sources (${ROOT})")
