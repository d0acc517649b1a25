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
