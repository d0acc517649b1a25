# Helpers shared by every folder's CMakeLists.

# Precompiled headers for the targets whose sources parse the same large
# headers again and again: Qt Widgets (the user interface, its pages and their
# tests) and GoogleTest (every test program). Each kind of header set is
# built once, by a target of its own, and the targets of the same compile
# flags reuse it (REUSE_FROM): the Qt libraries share one, the test programs
# with Qt another and the other test programs a third. Off with
# -DZENTRAFEL_PCH=OFF (for example to check that each source includes what it
# uses).
option(ZENTRAFEL_PCH "Use precompiled headers for the Qt and test targets" ON)
set(ZENTRAFEL_PCH_STD <algorithm> <functional> <map> <memory> <mutex> <string> <vector>)
set(ZENTRAFEL_PCH_QT <QApplication> <QComboBox> <QImage> <QLabel> <QLineEdit> <QListWidget> <QPainter>
    <QPushButton> <QTimer> <QWidget>)
set(ZENTRAFEL_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)
# Libraries whose users compile against Qt Widgets.
set(ZENTRAFEL_QT_LIBRARIES zplatform_ui zapp ztabs Qt6::Widgets)

function(zentrafel_uses_qt out)
  set(result OFF)
  foreach(dep ${ARGN})
    if(dep IN_LIST ZENTRAFEL_QT_LIBRARIES OR dep MATCHES "page$")
      set(result ON)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The .cpp files of the current folder and of the named subfolders.
function(zentrafel_sources out)
  set(patterns "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(dir ${ARGN})
    list(APPEND patterns "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# zentrafel_pch_owner(<owner> <headers variable> [LIBRARIES <targets>...] [OPTIONS <options>...])
# The target that builds one set of precompiled headers for the targets that
# reuse it: a library of one empty source, compiled with the flags of its
# users (the libraries linked bring their include folders and definitions;
# the options must be those of the users, since the compiler refuses a header
# built with other optimisation flags). Made once, on the first request.
function(zentrafel_pch_owner owner headers)
  if(TARGET ${owner})
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBRARIES;OPTIONS" ${ARGN})
  set(file "${PROJECT_BINARY_DIR}/generated/${owner}.cpp")
  file(CONFIGURE OUTPUT "${file}" CONTENT "// Made by the build: the source of the precompiled headers ${owner} builds.\n")
  add_library(${owner} STATIC "${file}")
  target_link_libraries(${owner} PRIVATE ${ARG_LIBRARIES})
  target_compile_options(${owner} PRIVATE ${ARG_OPTIONS})
  zentrafel_warnings(${owner})
  target_precompile_headers(${owner} PRIVATE ${${headers}})
endfunction()

# The precompiled headers of a Qt library: the one set every Qt library shares.
set(ZENTRAFEL_PCH_QT_LIBRARY ${ZENTRAFEL_PCH_STD} ${ZENTRAFEL_PCH_QT})
function(zentrafel_qt_pch target)
  zentrafel_pch_owner(zpch_qt ZENTRAFEL_PCH_QT_LIBRARY LIBRARIES Qt6::Widgets)
  target_precompile_headers(${target} REUSE_FROM zpch_qt)
endfunction()

# zentrafel_library(<target> [SUBDIRS <folders>...] [DEPENDS <targets>...])
# One static library per source folder, made of the folder's own .cpp files
# and those of the subfolders named (a folder split by concern stays one
# library). A folder that holds no sources yet still provides the target (as
# an interface library) so that dependants can name it.
function(zentrafel_library target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SUBDIRS" ${ARGN})
  zentrafel_sources(sources ${ARG_SUBDIRS})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    zentrafel_warnings(${target})
    zentrafel_uses_qt(qt ${ARG_DEPENDS})
    if(ZENTRAFEL_PCH AND qt)
      zentrafel_qt_pch(${target})
    endif()
    if(ZENTRAFEL_UNITY_LIBRARIES GREATER 1)
      zentrafel_unity_groups(${target} ${ZENTRAFEL_UNITY_LIBRARIES} "" ON)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

function(zentrafel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZENTRAFEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The compile options of the test sources. Line tables are enough to place a
# failure; debug information and optimisation of the test sources cost most
# of the build's time (the code under test keeps the build type's
# optimisation), so test sources are not optimised: -O0 compiles them in two
# thirds of the time -O1 takes. The few sources whose own code does heavy work
# (reference algorithms run on large sets) are named OPTIMISED in
# zentrafel_test. GCC 12 reports std::string copies inlined from the
# precompiled headers as out of bounds (a known false positive of its
# -Warray-bounds at -O2).
set(ZENTRAFEL_TEST_OPTIMISED -O1)
function(zentrafel_test_options out)
  set(options -g1 -O0)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND options -Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow)
  endif()
  set(${out} ${options} PARENT_SCOPE)
endfunction()
set(ZENTRAFEL_PCH_PLAIN_TEST ${ZENTRAFEL_PCH_STD} ${ZENTRAFEL_PCH_TEST})
set(ZENTRAFEL_PCH_QT_TEST ${ZENTRAFEL_PCH_STD} ${ZENTRAFEL_PCH_TEST} ${ZENTRAFEL_PCH_QT})

# The names a test source declares at file scope, in or out of an anonymous
# namespace (our sources put them at the line's start): types, aliases,
# macros, functions and constants ("defined"), and the names it takes from
# the test folders' headers it includes and from using-declarations
# ("taken"). Two sources cannot be compiled as one unit when one defines a
# name the other defines or takes.
function(zentrafel_file_scope_names source defined_out taken_out)
  file(STRINGS "${source}" lines REGEX "^[#A-Za-z_}]")
  get_filename_component(folder "${source}" DIRECTORY)
  set(defined)
  set(taken)
  set(anonymous OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^namespace {")
      set(anonymous ON)
      continue()
    elseif(line MATCHES "^} *// namespace *$")
      set(anonymous OFF)
      continue()
    endif()
    # Library sources: only the names of internal linkage (an anonymous
    # namespace, static, constants) can meet another source's; a using
    # directive would reach the sources after it in the unit, so such a
    # source is compiled alone.
    if(ZENTRAFEL_INTERNAL_NAMES_ONLY AND line MATCHES "^using namespace ")
      set_property(SOURCE "${source}" TARGET_DIRECTORY ${ZENTRAFEL_UNITY_TARGET} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    if(ZENTRAFEL_INTERNAL_NAMES_ONLY AND NOT anonymous AND NOT line MATCHES "^(#|static |constexpr |const )")
      continue()
    endif()
    if(line MATCHES "^#include \"([^\"]+)\"")
      set(header "${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}")
      if(NOT EXISTS "${header}")
        set(header "${folder}/${CMAKE_MATCH_1}")
      endif()
      if(EXISTS "${header}" AND header MATCHES "^${PROJECT_SOURCE_DIR}/${ZENTRAFEL_SCANNED_HEADERS}")
        get_property(known GLOBAL PROPERTY "ZENTRAFEL_NAMES_${header}" SET)
        if(NOT known)
          # Marked first, so that headers that include each other end.
          set_property(GLOBAL PROPERTY "ZENTRAFEL_NAMES_${header}" "")
          set(internal_only ${ZENTRAFEL_INTERNAL_NAMES_ONLY})
          set(ZENTRAFEL_INTERNAL_NAMES_ONLY OFF)
          zentrafel_file_scope_names("${header}" header_defined header_taken)
          set(ZENTRAFEL_INTERNAL_NAMES_ONLY ${internal_only})
          set_property(GLOBAL PROPERTY "ZENTRAFEL_NAMES_${header}" ${header_defined} ${header_taken})
        endif()
        get_property(names GLOBAL PROPERTY "ZENTRAFEL_NAMES_${header}")
        list(APPEND taken ${names})
      endif()
      continue()
    endif()
    if(line MATCHES "^(TEST|TYPED_TEST|INSTANTIATE_|REGISTER_|namespace|return|template|#)")
      continue()
    endif()
    if(line MATCHES "^(struct|class|union|enum|enum class|enum struct) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND defined ${CMAKE_MATCH_2})
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND defined ${CMAKE_MATCH_1})
    elseif(line MATCHES "^using +[A-Za-z_0-9:]*::([A-Za-z_][A-Za-z0-9_]*) *$")
      list(APPEND taken ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[A-Za-z_][^=(]* [*&]*([A-Za-z_][A-Za-z0-9_]*)(\\[[^]]*\\])* *(=|{)")
      list(APPEND defined ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[A-Za-z_][^=(]* [*&]*([A-Za-z_][A-Za-z0-9_]*)\\(")
      list(APPEND defined ${CMAKE_MATCH_1})
    endif()
  endforeach()
  foreach(line IN LISTS lines)
    if(line MATCHES "^#define +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND defined ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES defined)
  list(REMOVE_DUPLICATES taken)
  set(${defined_out} ${defined} PARENT_SCOPE)
  set(${taken_out} ${taken} PARENT_SCOPE)
endfunction()

# Test sources are compiled a few to a unit (the header parsing and the
# template instantiations they share are done once: about half the
# processor time of compiling them one by one). Sources that would clash in
# one unit (above) go to different units, so each file keeps its own
# helpers. 0 or 1 compiles every source alone.
set(ZENTRAFEL_UNITY_TESTS 16 CACHE STRING "Test sources per compiled unit (0: one unit per source)")
set(ZENTRAFEL_TEST_GROUP 16 CACHE STRING "Tests of one suite that CTest runs in one process (1: a process per test)")
# The libraries' sources likewise (about a quarter less processor time; a
# change to one source recompiles its unit: 0 while working on a library).
set(ZENTRAFEL_UNITY_LIBRARIES 8 CACHE STRING "Library sources per compiled unit (0: one unit per source)")
function(zentrafel_clash out first second)
  set(result OFF)
  foreach(name IN LISTS ${first})
    if(name IN_LIST ${second})
      set(result ON)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(zentrafel_unity_groups target size headers internal)
  set(ZENTRAFEL_SCANNED_HEADERS "${headers}")
  set(ZENTRAFEL_INTERNAL_NAMES_ONLY ${internal})
  set(ZENTRAFEL_UNITY_TARGET ${target})
  get_target_property(sources ${target} SOURCES)
  set(groups 0)
  foreach(source IN LISTS sources)
    get_source_file_property(alone "${source}" SKIP_UNITY_BUILD_INCLUSION)
    if(alone)
      continue()
    endif()
    zentrafel_file_scope_names("${source}" defined taken)
    set(chosen "")
    set(open_groups)
    if(groups GREATER 0)
      foreach(g RANGE 1 ${groups})
        list(APPEND open_groups ${g})
      endforeach()
    endif()
    foreach(g IN LISTS open_groups)
      list(LENGTH group_${g}_files count)
      if(count GREATER_EQUAL size)
        continue()
      endif()
      zentrafel_clash(clash1 defined group_${g}_defined)
      zentrafel_clash(clash2 defined group_${g}_taken)
      zentrafel_clash(clash3 taken group_${g}_defined)
      if(NOT clash1 AND NOT clash2 AND NOT clash3)
        set(chosen ${g})
        break()
      endif()
    endforeach()
    if(chosen STREQUAL "")
      math(EXPR groups "${groups} + 1")
      set(chosen ${groups})
    endif()
    list(APPEND group_${chosen}_files "${source}")
    list(APPEND group_${chosen}_defined ${defined})
    list(APPEND group_${chosen}_taken ${taken})
    set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${chosen}")
  endforeach()
  # A fixture of an anonymous namespace is the base of its tests' classes:
  # in a unit of several sources the compiler takes the source for a header
  # and warns of that.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# zentrafel_test(<name> [NO_GTEST_MAIN] [SUBDIRS <folders>...] [DEPENDS <targets>...]
#                [OPTIMISED <sources>...])
# One GoogleTest program per test folder, made of the folder's .cpp files and
# those of the subfolders named (they mirror a code folder split by concern).
# NO_GTEST_MAIN: the folder brings its own main (for example to start the
# user-interface application before the tests run). OPTIMISED: sources (from
# the folder) whose own code does heavy work, such as a reference algorithm
# run on a million points; each is compiled alone with ZENTRAFEL_TEST_OPTIMISED
# and without the precompiled header, which is made for the other options.
function(zentrafel_test name)
  cmake_parse_arguments(ARG "NO_GTEST_MAIN" "" "DEPENDS;SUBDIRS;OPTIMISED" ${ARGN})
  zentrafel_sources(sources ${ARG_SUBDIRS})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  foreach(source IN LISTS ARG_OPTIMISED)
    set(path "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    if(NOT path IN_LIST sources)
      message(FATAL_ERROR "${name}: OPTIMISED names ${source}, which is not one of its sources")
    endif()
    set_source_files_properties("${path}" PROPERTIES
      COMPILE_OPTIONS "${ZENTRAFEL_TEST_OPTIMISED}"
      SKIP_PRECOMPILE_HEADERS ON
      SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  if(ARG_NO_GTEST_MAIN)
    set(gtest_main_lib GTest::gtest)
  else()
    set(gtest_main_lib GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gmock ${gtest_main_lib} Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ZENTRAFEL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}"
    ZENTRAFEL_BUILD_DIR="${PROJECT_BINARY_DIR}")
  zentrafel_warnings(${name})
  zentrafel_test_options(options)
  target_compile_options(${name} PRIVATE ${options})
  if(ZENTRAFEL_PCH)
    # The test programs' own definitions (their folders) appear in none of
    # the precompiled headers, so one set serves them all.
    zentrafel_uses_qt(qt ${ARG_DEPENDS})
    if(qt)
      zentrafel_pch_owner(zpch_test_qt ZENTRAFEL_PCH_QT_TEST LIBRARIES Qt6::Widgets GTest::gmock Threads::Threads
                          OPTIONS ${options})
      target_precompile_headers(${name} REUSE_FROM zpch_test_qt)
    else()
      zentrafel_pch_owner(zpch_test ZENTRAFEL_PCH_PLAIN_TEST LIBRARIES GTest::gmock Threads::Threads OPTIONS ${options})
      target_precompile_headers(${name} REUSE_FROM zpch_test)
    endif()
  endif()
  if(ZENTRAFEL_UNITY_TESTS GREATER 1)
    zentrafel_unity_groups(${name} ${ZENTRAFEL_UNITY_TESTS} "tests/" OFF)
  endif()
  if(ZENTRAFEL_TEST_GROUP GREATER 1)
    # Up to ZENTRAFEL_TEST_GROUP tests of a suite in one process (see
    # ZentrafelTestChunks.cmake); the file is written when the program is.
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    add_custom_command(TARGET ${name} POST_BUILD
      BYPRODUCTS "${base}_groups.cmake"
      COMMAND "${CMAKE_COMMAND}"
              -D "EXECUTABLE=$<TARGET_FILE:${name}>"
              -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
              -D "CTEST_FILE=${base}_groups.cmake"
              -D "CHUNK=${ZENTRAFEL_TEST_GROUP}"
              -D "ENVIRONMENT=QT_QPA_PLATFORM=offscreen"
              -P "${PROJECT_SOURCE_DIR}/cmake/ZentrafelTestChunks.cmake"
      VERBATIM)
    file(WRITE "${base}_include.cmake"
      "if(EXISTS \"${base}_groups.cmake\")\n"
      "  include(\"${base}_groups.cmake\")\n"
      "else()\n"
      "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# zentrafel_tab(<page library> <registration function>)
# A tab of the program: its page library and the function that registers its
# pages, routine rows and classes. zentrafel_collect_tabs makes the library
# ztabs, whose RegisterAllTabs calls every tab's function; the program and the
# user-interface tests link it, so adding a tab touches nothing in app/.
function(zentrafel_tab library function)
  set_property(GLOBAL APPEND PROPERTY ZENTRAFEL_TAB_LIBRARIES ${library})
  set_property(GLOBAL APPEND PROPERTY ZENTRAFEL_TAB_FUNCTIONS ${function})
endfunction()

function(zentrafel_collect_tabs)
  get_property(libraries GLOBAL PROPERTY ZENTRAFEL_TAB_LIBRARIES)
  get_property(functions GLOBAL PROPERTY ZENTRAFEL_TAB_FUNCTIONS)
  set(text "// Made by the build from the list of tabs: do not edit.\n#include \"app/shell/TabRegistry.h\"\n\n")
  foreach(function ${functions})
    string(APPEND text "void ${function}();\n")
  endforeach()
  string(APPEND text "\nvoid RegisterAllTabs()\n{\n")
  foreach(function ${functions})
    string(APPEND text "    ${function}();\n")
  endforeach()
  string(APPEND text "}\n")
  set(file "${PROJECT_BINARY_DIR}/generated/RegisterAllTabs.cpp")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}")
  add_library(ztabs STATIC "${file}")
  target_link_libraries(ztabs PUBLIC zapp ${libraries})
  zentrafel_warnings(ztabs)
endfunction()
