# Fails when a control id is given twice on a page: scripts and the pages'
# own code address a control by its page and its id, and of two controls of
# one id on a page only one is found.
# Control ids are declared in enums, beside the template ids of their pages
# (enum : int { IDD_MY_PAGE = 300, IDC_MY_CALC = 1900, ... }), an entry with
# a trailing "// .. <last>" taking every number up to <last> (a run of
# controls numbered from the entry). A number is given twice when
#  - one enum gives it to two entries (an enum holds the controls of its page,
#    or of the pages that share it);
#  - one page source (a source of a page folder, routines/<tab>/page/, or of
#    app/, whose pages and dialogs they are) names two entries that take it:
#    a page built from the controls of several enums (its own and a shared
#    block's) shows them together.
# Comments are not looked at (but for the ranges they declare).
# Run: cmake -DROOT=<source folder> -P control_ids.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_support.cmake)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/routines/*.cpp" "${ROOT}/routines/*.h" "${ROOT}/app/*.cpp"
     "${ROOT}/app/*.h")
list(SORT sources)

set(entry "IDC_[A-Z0-9_]+[ \t]*=[ \t]*[0-9]+")
set(offending "")
set(declared "")

# The code of a line: "" for a comment line, else the line without a
# trailing comment.
function(code_of line out)
  string(STRIP "${line}" stripped)
  if(stripped MATCHES "^//")
    set(${out} "" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "//.*$" "" code "${stripped}")
    set(${out} "${code}" PARENT_SCOPE)
  endif()
endfunction()

# The declarations, and the numbers each enum gives twice. An id's numbers
# stand in id_<name> ("first;last"), where it is declared in at_<name>.
foreach(source ${sources})
  file(STRINGS "${ROOT}/${source}" lines)
  set(number 0)
  set(in_enum FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    code_of("${line}" code)
    if(NOT in_enum AND code MATCHES "(^|[^A-Za-z0-9_])enum([^A-Za-z0-9_]|$)" AND NOT code MATCHES "^[^{]*;")
      set(in_enum TRUE)
      set(taken "")
    endif()
    if(NOT in_enum)
      continue()
    endif()
    string(REGEX MATCHALL "${entry}" entries "${code}")
    foreach(item IN LISTS entries)
      string(REGEX MATCH "^IDC_[A-Z0-9_]+" name "${item}")
      string(REGEX MATCH "[0-9]+$" first "${item}")
      set(last ${first})
      list(LENGTH entries on_line)
      if(on_line EQUAL 1 AND line MATCHES "//[ \t]*\\.\\.[ \t]*([0-9]+)")
        set(last ${CMAKE_MATCH_1})
      endif()
      set(id_${name} "${first};${last}")
      set(at_${name} "${source}:${number}")
      list(APPEND declared ${name})
      foreach(value RANGE ${first} ${last})
        if(DEFINED taken_${value})
          list(APPEND offending "${source}:${number}: ${name} takes ${value}, as ${taken_${value}} of the same enum does")
        else()
          set(taken_${value} ${name})
          list(APPEND taken ${value})
        endif()
      endforeach()
    endforeach()
    if(code MATCHES "}")
      set(in_enum FALSE)
      foreach(value IN LISTS taken)
        unset(taken_${value})
      endforeach()
    endif()
  endforeach()
endforeach()

# The page sources: the ids each names, and the numbers two of them take.
foreach(source ${sources})
  if(NOT source MATCHES "^routines/[^/]+/page/" AND NOT source MATCHES "^app/")
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" lines REGEX "IDC_")
  set(names "")
  foreach(line IN LISTS lines)
    code_of("${line}" code)
    string(REGEX MATCHALL "(^|[^A-Za-z0-9_])IDC_[A-Z0-9_]+" found "${code}")
    foreach(item IN LISTS found)
      string(REGEX MATCH "IDC_[A-Z0-9_]+" name "${item}")
      if(DEFINED id_${name})
        list(APPEND names ${name})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(taken "")
  foreach(name IN LISTS names)
    list(GET id_${name} 0 first)
    list(GET id_${name} 1 last)
    foreach(value RANGE ${first} ${last})
      if(DEFINED taken_${value})
        list(APPEND offending "${source}: names ${taken_${value}} (${at_${taken_${value}}}) and ${name} (${at_${name}}), both ${value}")
      else()
        set(taken_${value} ${name})
        list(APPEND taken ${value})
      endif()
    endforeach()
  endforeach()
  foreach(value IN LISTS taken)
    unset(taken_${value})
  endforeach()
endforeach()

list(REMOVE_DUPLICATES offending)
report_offending("${offending}" "control id(s) given twice on a page"
                 "Every page gives each control id once (${ROOT})")
