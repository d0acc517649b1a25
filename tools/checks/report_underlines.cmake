# Fails when a routine's source (any .cpp or .h under routines/) makes a rule
# or underline by hand: a string literal with five or more '-', '=' or '_' in
# a row; a string of a count of '-', '=' or '_' (std::string(n, '-'), a
# declared std::string rule(n, '-')); or a loop or call adding such characters
# one run at a time (+= '-', push_back('-'), append(n, '-'), assign, insert,
# resize); or a time line written by hand ("    Start time.......: ").
# Reports draw their rules and underlines through the report writer
# (CReportWriter::Rule, CReportWriter::Underline) and its list form
# (routines/common/ReportLines.h: RuleText, RuleRunsText, ColumnRuleText), and
# their time lines with the writer's labels (CReportWriter::StartTime, Label).
# Comments are not looked at.
# Run: cmake -DROOT=<source folder> -P report_underlines.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_support.cmake)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/routines/*.cpp" "${ROOT}/routines/*.h")
set(rule_char "['][-=_][']")
set(patterns
    "\"[^\"]*(-----|=====|_____)[^\"]*\""
    "std::string[ ]*[A-Za-z0-9_]*[ ]*[({][^;]*,[ ]*${rule_char}[ ]*[)}]"
    "\\+=[ ]*${rule_char}"
    "(push_back|append|assign|insert|resize)[ ]*\\([^;]*${rule_char}[ ]*\\)"
    "\"[^\"]*(Start|End) time[ ]?\\.\\.")
set(count 0)
set(text "")
foreach(source ${sources})
  find_code_lines("${ROOT}" "${source}" patterns count text)
endforeach()
report_code_lines(${count} "${text}" "hand-made rule(s) or underline(s) in routine sources"
                  "No hand-made rule or underline in the routine sources (${ROOT})")
