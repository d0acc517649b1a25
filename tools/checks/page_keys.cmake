# Fails when a page file names a parameter-file key: a key stands once, in its
# record's field table or beside it in the record's settings file (the key
# prefixes of the blocks a page saves beside its record: output selectors,
# parameter dialogs, pair data), and the page reaches it through the record.
# Page files are the sources of the page folders (routines/<tab>/page/) and
# the data-setup pages and dialogs (app/setup/, but for the records'
# settings files, app/setup/*Settings.h and .cpp). A line offends when
#  - a parameter read or write (ReadParam, ReadIntParam, ReadDoubleParam,
#    WriteParam, WriteIntParam, WriteDoubleParam, a ...Profile... call) has a
#    string literal in its key (its second argument, alone or after a prefix);
#  - a block's LoadParameters or SaveParameters has a string literal in its
#    prefix (the second argument);
#  - a section's read or write (ReadInt, ReadString; Read or Write on a
#    section) has a string literal in its key (the first argument);
#  - a string literal is a key prefix: a word ending with an underscore;
#  - a field-table row is written with its key (Field, NameList, CountField,
#    ColumnField or ElementField with a string literal first, or a row's key
#    set to one): a record's table stands in its settings file.
# Captions, messages, list entries and default values are not looked at, nor
# are comments; an empty prefix ("") names no key.
# Run: cmake -DROOT=<source folder> -P page_keys.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_support.cmake)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/routines/*/page/*.cpp" "${ROOT}/routines/*/page/*.h"
     "${ROOT}/app/setup/*.cpp" "${ROOT}/app/setup/*.h")
list(SORT sources)
set(literal "\"[^\"]+\"")
set(patterns
    "(Read|Write)(Int|Double)?Param[ ]*\\([^,]*,[^,\"]*${literal}"
    "[A-Za-z]*Profile[A-Za-z]*[ ]*\\([^,]*,[^,\"]*${literal}"
    "(Load|Save)Parameters[ ]*\\([^,]*,[^,\"]*${literal}"
    "\\.(ReadInt|ReadString)[ ]*\\([^,\"]*${literal}"
    "[Ss]ection[A-Za-z0-9_]*(\\.|->)(Read|Write)[ ]*\\([^,\"]*${literal}"
    "\"[A-Za-z0-9]+_\"")
set(row_patterns
    "(^|[^A-Za-z0-9_])(Field|NameList|CountField|ColumnField|ElementField)[ ]*(<[^>]*>)?[ ]*\\([ ]*${literal}"
    "\\.key[ ]*=[ ]*${literal}")
set(count 0)
set(text "")
foreach(source ${sources})
  if(source MATCHES "^app/setup/[^/]*Settings\\.(h|cpp)$")
    continue()
  endif()
  set(checked ${patterns} ${row_patterns})
  find_code_lines("${ROOT}" "${source}" checked count text)
endforeach()
report_code_lines(${count} "${text}" "parameter key(s) written in page files (keys stand in the records' settings files)"
                  "No parameter key written in a page file (${ROOT})")
