# Fails when a source outside the user interface includes a Qt header.
# Qt belongs to platform/ui/, app/ (but not app/calc/, the routine framework,
# nor app/dde/, the scripting wire the client shares) and the tabs' page
# folders (routines/<tab>/page/); data/, mle/, platform/ and every routine's
# computations build without it. Run: cmake -DROOT=<source folder> -P qt_includes.cmake
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
file(GLOB_RECURSE sources RELATIVE "${ROOT}"
  "${ROOT}/data/*.h" "${ROOT}/data/*.cpp" "${ROOT}/mle/*.h" "${ROOT}/mle/*.cpp"
  "${ROOT}/platform/*.h" "${ROOT}/platform/*.cpp" "${ROOT}/app/*.h" "${ROOT}/app/*.cpp"
  "${ROOT}/routines/*.h" "${ROOT}/routines/*.cpp")
set(offending "")
foreach(source ${sources})
  if(source MATCHES "^platform/ui/" OR source MATCHES "^routines/[^/]+/page/")
    continue()
  endif()
  if(source MATCHES "^app/" AND NOT source MATCHES "^app/(calc|dde)/")
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/)")
  if(lines)
    list(APPEND offending "${source}: ${lines}")
  endif()
endforeach()
if(offending)
  list(JOIN offending "\n  " text)
  message(FATAL_ERROR "Qt headers outside the user interface:\n  ${text}")
endif()
message(STATUS "No Qt header outside the user interface (${ROOT})")
