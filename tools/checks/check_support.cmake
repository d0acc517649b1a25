# What the tree checks share. Included by a check run with cmake -P.

# Fails with "<count> <what>:" and the offending lines when there are any;
# otherwise says `clean`.
function(report_offending offending what clean)
  if(offending)
    list(LENGTH offending count)
    list(JOIN offending "\n  " text)
    message(FATAL_ERROR "${count} ${what}:\n  ${text}")
  endif()
  message(STATUS "${clean}")
endfunction()

# Adds to the counter named <count_var> and the text named <text_var> each
# line of <root>/<source> whose code matches one of the regular expressions
# of the list named <patterns_var>, as "\n  <source>:<number>: <line>".
# Comment lines are not looked at, and a trailing comment is cut from the
# code. (The parameters' names are the function's own, so that no caller's
# variable is hidden.)
function(find_code_lines _fcl_root _fcl_source _fcl_patterns _fcl_count _fcl_text)
  set(found ${${_fcl_count}})
  set(lines_text "${${_fcl_text}}")
  file(STRINGS "${_fcl_root}/${_fcl_source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" stripped)
    if(stripped MATCHES "^//")
      continue()
    endif()
    string(REGEX REPLACE "[ ]//[^\"]*$" "" code "${stripped}")
    foreach(pattern IN LISTS ${_fcl_patterns})
      if(code MATCHES "${pattern}")
        math(EXPR found "${found} + 1")
        string(APPEND lines_text "\n  ${_fcl_source}:${number}: ${stripped}")
        break()
      endif()
    endforeach()
  endforeach()
  set(${_fcl_count} ${found} PARENT_SCOPE)
  set(${_fcl_text} "${lines_text}" PARENT_SCOPE)
endfunction()

# Fails with "<count> <what>:" and the lines find_code_lines gathered when
# there are any; otherwise says <clean>.
function(report_code_lines count text what clean)
  if(count GREATER 0)
    message(FATAL_ERROR "${count} ${what}:${text}")
  endif()
  message(STATUS "${clean}")
endfunction()
